// A meeting's title, times and attendees, each change reported as a patch.
import { useState } from 'react';
import { firstDayOfWeek } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { DateTimeBox, TextBox, isCommitEnter } from '../ui';
import { attendeeInitials } from './actionItemOwners';
import type { MeetingHeaderPatch } from './meetingRepository';

export interface MeetingHeaderProps {
  readonly title: string;
  readonly start: Date | null;
  readonly end: Date | null;
  readonly attendees: readonly string[];
  readonly onChange: (patch: MeetingHeaderPatch) => void;
}

const sameMoment = (a: Date | null, b: Date | null): boolean =>
  a === null || b === null ? a === b : a.getTime() === b.getTime();

function toMinute(moment: Date | null): Date | null {
  if (moment === null || Number.isNaN(moment.getTime())) return null;
  const copy = new Date(moment.getTime());
  copy.setSeconds(0, 0);
  return copy;
}

export function MeetingHeader(props: MeetingHeaderProps) {
  const { t, locale } = useTranslator();
  const [attendee, setAttendee] = useState('');
  const pick = (which: 'start' | 'end', picked: Date | null) => {
    const value = toMinute(picked);
    if (!sameMoment(value, props[which])) props.onChange(which === 'start' ? { start: value } : { end: value });
  };
  const addAttendee = () => {
    const name = attendee.trim();
    if (name === '') return;
    setAttendee('');
    if (!props.attendees.includes(name)) props.onChange({ attendees: [...props.attendees, name] });
  };
  return (
    <div className="mh-root">
      <TextBox
        value={props.title}
        onChange={(title) => props.onChange({ title })}
        ariaLabel={t('meetings.header.title')}
        placeholder={t('meetings.header.title')}
        className="ui-text-field"
        inputClassName="ui-input ne-title"
      />
      <div className="mh-times">
        <DateTimeBox
          label={t('meetings.header.start')}
          value={props.start}
          onChange={(moment) => pick('start', moment)}
          weekStart={firstDayOfWeek[locale]}
          className="mh-time"
        />
        <DateTimeBox
          label={t('meetings.header.end')}
          value={props.end}
          onChange={(moment) => pick('end', moment)}
          weekStart={firstDayOfWeek[locale]}
          className="mh-time"
        />
      </div>
      <div className="mh-attendees">
        <span className="mh-label">{t('meetings.header.attendees')}</span>
        {props.attendees.map((name) => (
          <button
            key={name}
            type="button"
            className="mh-chip"
            onClick={() => props.onChange({ attendees: props.attendees.filter((other) => other !== name) })}
          >
            <span className="mh-avatar" aria-hidden="true">
              {attendeeInitials(name)}
            </span>
            <bdi className="mh-chip-name">{name}</bdi>
          </button>
        ))}
        {/* Enter adds; leaving the box keeps a half-typed name where it is. */}
        <input
          className="ui-input mh-attendee-box"
          dir="auto"
          value={attendee}
          onChange={(event) => setAttendee(event.target.value)}
          onKeyDown={(event) => {
            if (isCommitEnter(event)) addAttendee();
          }}
          aria-label={t('meetings.header.addAttendee')}
          placeholder={t('meetings.header.addAttendee')}
        />
      </div>
    </div>
  );
}
