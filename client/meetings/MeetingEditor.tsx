// The meeting editor: the header and the three sections, saved by themselves
// 600 ms after the last change, when a section loses focus and on close.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import type { TextKey } from '../i18n/en';
import { getDeviceLabel } from '../notes/deviceLabel';
import type { NoteBlockView } from '../notes/noteRepository';
import { LoadErrorView } from '../tasks/loadState';
import { MeetingHeader } from './MeetingHeader';
import {
  loadMeeting,
  MEETING_SECTIONS,
  saveMeetingHeader,
  saveMeetingSection,
  type LoadedSectionParagraph,
  type Meeting,
  type MeetingHeaderPatch,
  type MeetingSection,
} from './meetingRepository';
import { reportFailure } from '../data/reportFailure';

export const MEETING_SAVE_DELAY_MS = 600;

export const MEETING_SECTION_LAYOUT: readonly {
  readonly section: MeetingSection;
  readonly heading: TextKey;
  readonly placeholder: TextKey;
  readonly numbered: boolean;
}[] = [
  { section: 'agenda', heading: 'meetings.section.agenda', placeholder: 'meetings.add.agenda', numbered: true },
  { section: 'notes', heading: 'meetings.section.notes', placeholder: 'meetings.add.note', numbered: false },
  { section: 'decisions', heading: 'meetings.section.decisions', placeholder: 'meetings.add.decision', numbered: false },
];

export interface MeetingEditorProps {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly reloadToken: unknown;
  readonly onWrote: () => void;
  /** A conflict copy beside its original, as the notes screen shows pairs. */
  readonly renderPair?: (copy: NoteBlockView, original: NoteBlockView | null) => ReactNode;
  readonly renderActionItems: (noteId: string, attendees: readonly string[]) => ReactNode;
}

interface ShownHeader {
  readonly title: string;
  readonly start: Date | null;
  readonly end: Date | null;
  readonly attendees: readonly string[];
}

type SectionTexts = Record<MeetingSection, readonly string[]>;
type SectionBase = Record<MeetingSection, readonly LoadedSectionParagraph[]>;

const emptySections = (): SectionTexts => ({ agenda: [], notes: [], decisions: [] });
const mainBlocks = (blocks: readonly NoteBlockView[]) => blocks.filter((block) => block.conflictOf === null);

export function MeetingEditor(props: MeetingEditorProps) {
  const { t } = useTranslator();
  const [meeting, setMeeting] = useState<Meeting | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  const [header, setHeader] = useState<ShownHeader>({ title: '', start: null, end: null, attendees: [] });
  const [sections, setSections] = useState<SectionTexts>(emptySections);
  const [saveFailed, setSaveFailed] = useState(false);

  const pendingHeader = useRef<MeetingHeaderPatch | null>(null);
  const pendingSections = useRef(new Map<MeetingSection, readonly string[]>());
  // What each section held when it was loaded or last saved: the save writes only what differs from it.
  const base = useRef<SectionBase>({ agenda: [], notes: [], decisions: [] });
  const saving = useRef(false);
  const runAgain = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });

  const hasPending = () => pendingHeader.current !== null || pendingSections.current.size > 0;

  useEffect(() => {
    let cancelled = false;
    loadMeeting(props.adapter, props.noteId).then(
      (loaded) => {
        if (cancelled) return;
        if (loaded === null) {
          setLoadFailed(true);
          return;
        }
        setLoadFailed(false);
        setMeeting(loaded);
        if (hasPending() || saving.current) return;
        setHeader({ title: loaded.title, start: loaded.start, end: loaded.end, attendees: loaded.attendees });
        const texts = emptySections();
        const next = { ...base.current };
        for (const section of MEETING_SECTIONS) {
          const blocks = mainBlocks(loaded.sections[section]);
          texts[section] = blocks.map((block) => block.text);
          next[section] = blocks.map(({ id, text }) => ({ id, text }));
        }
        base.current = next;
        setSections(texts);
      },
      (error: unknown) => {
        if (cancelled) return;
        reportFailure('failed to load the meeting', error);
        setLoadFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [props.adapter, props.noteId, props.reloadToken, retries]);

  const save = useCallback(async () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (!hasPending()) return;
    if (saving.current) {
      runAgain.current = true;
      return;
    }
    saving.current = true;
    do {
      runAgain.current = false;
      const patch = pendingHeader.current;
      const taken = new Map(pendingSections.current);
      pendingHeader.current = null;
      pendingSections.current.clear();
      const { adapter, noteId } = latest.current;
      try {
        if (patch !== null) await saveMeetingHeader(adapter, noteId, patch);
        if (taken.size > 0) {
          const label = await getDeviceLabel();
          for (const [section, texts] of taken) {
            base.current = {
              ...base.current,
              [section]: await saveMeetingSection(adapter, noteId, section, texts, label, new Date(), base.current[section]),
            };
          }
        }
        setSaveFailed(false);
        latest.current.onWrote();
      } catch (error) {
        reportFailure('failed to save the meeting', error);
        // Newer changes win over the ones this run took.
        if (patch !== null) pendingHeader.current = { ...patch, ...(pendingHeader.current as MeetingHeaderPatch | null) };
        for (const [section, texts] of taken) {
          if (!pendingSections.current.has(section)) pendingSections.current.set(section, texts);
        }
        setSaveFailed(true);
        runAgain.current = false;
      }
    } while (runAgain.current && hasPending());
    saving.current = false;
  }, []);

  const schedule = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => void save(), MEETING_SAVE_DELAY_MS);
  };

  // Closing the editor saves what is pending at once.
  useEffect(
    () => () => {
      void save();
    },
    [save],
  );

  const changeHeader = (patch: MeetingHeaderPatch) => {
    setHeader((shown) => ({ ...shown, ...patch }));
    pendingHeader.current = { ...pendingHeader.current, ...patch };
    schedule();
  };
  const changeSection = (section: MeetingSection, texts: readonly string[]) => {
    setSections((shown) => ({ ...shown, [section]: texts }));
    pendingSections.current.set(section, texts);
    schedule();
  };

  if (meeting === null) {
    if (loadFailed) {
      return (
        <LoadErrorView
          messageKey="notes.list.error"
          actionKey="states.error.retry"
          onReload={() => setRetries((n) => n + 1)}
        />
      );
    }
    return (
      <div className="ne-root mne-root mne-skeleton" aria-busy="true">
        <div className="mne-skeleton-title" />
        {MEETING_SECTION_LAYOUT.map(({ section }) => (
          <div key={section} className="mne-section">
            <div className="mne-skeleton-heading" />
            <div className="mne-skeleton-line" style={{ inlineSize: '100%' }} />
            <div className="mne-skeleton-line" style={{ inlineSize: '82%' }} />
            <div className="mne-skeleton-line" style={{ inlineSize: '64%' }} />
          </div>
        ))}
      </div>
    );
  }

  return (
    <div className="ne-root mne-root">
      <MeetingHeader {...header} onChange={changeHeader} />
      {MEETING_SECTION_LAYOUT.map((layout) => {
        const copies = meeting.sections[layout.section].filter((block) => block.conflictOf !== null);
        return (
          <section key={layout.section} className="mne-section" data-section={layout.section}>
            <h3 className="mne-heading">{t(layout.heading)}</h3>
            <SectionBox
              label={t(layout.heading)}
              placeholder={t(layout.placeholder)}
              numbered={layout.numbered}
              texts={sections[layout.section]}
              onChange={(texts) => changeSection(layout.section, texts)}
              onBlur={() => void save()}
            />
            {props.renderPair &&
              copies.map((copy) => (
                <div key={copy.id} className="mne-pair">
                  {props.renderPair?.(
                    copy,
                    meeting.sections[layout.section].find((block) => block.id === copy.conflictOf) ?? null,
                  )}
                </div>
              ))}
          </section>
        );
      })}
      {props.renderActionItems(props.noteId, header.attendees)}
      {saveFailed && (
        <p className="ne-error" role="alert">
          {t('board.saveFailed')}
        </p>
      )}
    </div>
  );
}

// One line per paragraph; the agenda numbers its lines.
function SectionBox(props: {
  readonly label: string;
  readonly placeholder: string;
  readonly numbered: boolean;
  readonly texts: readonly string[];
  readonly onChange: (texts: readonly string[]) => void;
  readonly onBlur: () => void;
}) {
  const value = props.texts.join('\n');
  const lines = Math.max(1, props.texts.length);
  return (
    <div className={props.numbered ? 'mne-lines mne-numbered' : 'mne-lines'}>
      {props.numbered && (
        <ol className="mne-numbers" aria-hidden="true">
          {Array.from({ length: lines }, (_, index) => (
            <li key={index} />
          ))}
        </ol>
      )}
      <textarea
        className="ui-input mne-text"
        dir="auto"
        rows={lines}
        aria-label={props.label}
        placeholder={props.placeholder}
        value={value}
        onChange={(event) => props.onChange(event.target.value === '' ? [] : event.target.value.split('\n'))}
        onBlur={props.onBlur}
      />
    </div>
  );
}
