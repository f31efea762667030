// The meeting editor: the header and the three sections, saved by themselves
// 600 ms after the last change, when a section loses focus, on close and when
// the page goes away.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import type { TextKey } from '../i18n/en';
import { getDeviceLabel } from '../notes/deviceLabel';
import type { NoteBlockView } from '../notes/noteRepository';
import { ParagraphEditor } from '../notes/ParagraphEditor';
import { draftBlocks } from '../notes/useNoteEditor';
import { SaveFailureNotice } from '../notes/SaveFailureNotice';
import { LoadErrorView } from '../screens/loadState';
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
import { useKeptEdit } from '../data/pendingSaves';
import { useAutosave } from '../data/useAutosave';
import { useLatestRun } from '../data/useLatestLoad';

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

type SectionBlocks = Record<MeetingSection, readonly NoteBlockView[]>;
type SectionBase = Record<MeetingSection, readonly LoadedSectionParagraph[]>;

const emptySections = (): SectionBlocks => ({ agenda: [], notes: [], decisions: [] });
const mainBlocks = (blocks: readonly NoteBlockView[]) => blocks.filter((block) => block.conflictOf === null);

/** What an editor of the meeting keeps while a save of it waits, also after it closed. */
interface KeptMeetingEdit {
  readonly pendingHeader: { current: MeetingHeaderPatch | null };
  readonly pendingSections: { readonly current: Map<MeetingSection, readonly string[]> };
  // What each section held when it was loaded or last saved: the save writes only what differs from it.
  readonly base: { current: SectionBase };
}

// Writes what the kept edit holds; on a refusal puts it back under any newer changes, so the next
// try writes it again.
async function saveKeptMeeting(kept: KeptMeetingEdit, adapter: DatabaseAdapter, noteId: string): Promise<void> {
  const { pendingHeader, pendingSections, base } = kept;
  const patch = pendingHeader.current;
  const taken = new Map(pendingSections.current);
  pendingHeader.current = null;
  pendingSections.current.clear();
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
  } catch (error) {
    // Newer changes win over the ones this run took.
    if (patch !== null) pendingHeader.current = { ...patch, ...(pendingHeader.current as MeetingHeaderPatch | null) };
    for (const [section, texts] of taken) {
      if (!pendingSections.current.has(section)) pendingSections.current.set(section, texts);
    }
    throw error;
  }
}

function MeetingSkeleton() {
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

export function MeetingEditor(props: MeetingEditorProps) {
  const [meeting, setMeeting] = useState<Meeting | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  const [header, setHeader] = useState<ShownHeader>({ title: '', start: null, end: null, attendees: [] });
  const [sections, setSections] = useState<SectionBlocks>(emptySections);

  const key = `meeting:${props.noteId}`;
  const kept = useKeptEdit<KeptMeetingEdit>(key, props.noteId, () => ({
    pendingHeader: { current: null },
    pendingSections: { current: new Map() },
    base: { current: { agenda: [], notes: [], decisions: [] } },
  }));
  const { pendingHeader: pendingHeaderRef, pendingSections: pendingSectionsRef, base: baseRef } = kept;
  // Whether this editor has shown the meeting yet: an edit kept from an earlier one shows first.
  const drawnOnce = useRef(false);
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });

  const hasPending = () => pendingHeaderRef.current !== null || pendingSectionsRef.current.size > 0;

  const autosave = useAutosave({
    key,
    itemId: props.noteId,
    hasPending,
    saveOnce: () => saveKeptMeeting(kept, latest.current.adapter, latest.current.noteId),
    onSaved: () => latest.current.onWrote(),
    failureText: 'failed to save the meeting',
  });

  const load = useCallback(() => loadMeeting(props.adapter, props.noteId), [props.adapter, props.noteId]);
  useLatestRun(
    load,
    useMemo(() => [props.reloadToken, retries], [props.reloadToken, retries]),
    (loaded) => {
      if (loaded === null) {
        setLoadFailed(true);
        return;
      }
      if (hasPending() || autosave.saving()) {
        setLoadFailed(false);
        setMeeting(loaded);
        if (!drawnOnce.current) {
          // Opened again while a save of it waits: what was typed, not what is stored.
          drawnOnce.current = true;
          const patch = pendingHeaderRef.current ?? {};
          setHeader({ title: loaded.title, start: loaded.start, end: loaded.end, attendees: loaded.attendees, ...patch });
          const next = emptySections();
          for (const section of MEETING_SECTIONS) {
            const blocks = loaded.sections[section];
            const texts = pendingSectionsRef.current.get(section);
            const copies = blocks.filter((block) => block.conflictOf !== null);
            next[section] = texts === undefined ? blocks : [...draftBlocks(texts, blocks), ...copies];
          }
          setSections(next);
          return;
        }
        // The user's typing stays; only the conflict copies are new.
        setSections((shown) => {
          const next = emptySections();
          for (const section of MEETING_SECTIONS) {
            const copies = loaded.sections[section].filter((block) => block.conflictOf !== null);
            next[section] = [...mainBlocks(shown[section]), ...copies];
          }
          return next;
        });
        return;
      }
      drawnOnce.current = true;
      const next = { ...baseRef.current };
      for (const section of MEETING_SECTIONS) {
        next[section] = mainBlocks(loaded.sections[section]).map(({ id, text }) => ({ id, text }));
      }
      baseRef.current = next;
      // Drawn at once: a key pressed before a scheduled drawing would change a section after
      // this answer found nothing pending, and the drawing would then drop what it made.
      flushSync(() => {
        setLoadFailed(false);
        setMeeting(loaded);
        setHeader({ title: loaded.title, start: loaded.start, end: loaded.end, attendees: loaded.attendees });
        setSections(loaded.sections);
      });
    },
    (error) => {
      reportFailure('failed to load the meeting', error);
      setLoadFailed(true);
    },
  );

  const { schedule, save } = autosave;
  const saveNow = useCallback(() => void save(), [save]);

  const changeHeader = (patch: MeetingHeaderPatch) => {
    setHeader((shown) => ({ ...shown, ...patch }));
    pendingHeaderRef.current = { ...pendingHeaderRef.current, ...patch };
    schedule();
  };
  // The paragraph editor keeps what is typed; only the pending texts change.
  const changeSection = useCallback(
    (section: MeetingSection, texts: readonly string[]) => {
      pendingSectionsRef.current.set(section, texts);
      schedule();
    },
    [schedule, pendingSectionsRef],
  );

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
    return <MeetingSkeleton />;
  }

  return (
    <div className="ne-root mne-root">
      <MeetingHeader {...header} onChange={changeHeader} />
      {MEETING_SECTION_LAYOUT.map((layout) => (
        <MeetingSectionView
          key={layout.section}
          layout={layout}
          blocks={sections[layout.section]}
          onChange={changeSection}
          onBlur={saveNow}
          renderPair={props.renderPair}
        />
      ))}
      {props.renderActionItems(props.noteId, header.attendees)}
      <SaveFailureNotice failure={autosave.failure} onRetry={saveNow} />
    </div>
  );
}

const noPair = () => null;

// One section: its heading and its paragraphs; the agenda numbers them.
const MeetingSectionView = memo(function MeetingSectionView(props: {
  readonly layout: (typeof MEETING_SECTION_LAYOUT)[number];
  readonly blocks: readonly NoteBlockView[];
  readonly onChange: (section: MeetingSection, texts: readonly string[]) => void;
  readonly onBlur: () => void;
  readonly renderPair: MeetingEditorProps['renderPair'];
}) {
  const { t } = useTranslator();
  const { section, heading, placeholder, numbered } = props.layout;
  const { onChange } = props;
  const change = useCallback((texts: string[]) => onChange(section, texts), [onChange, section]);
  const headingId = `mne-heading-${section}`;
  return (
    <section className="mne-section" data-section={section} aria-labelledby={headingId}>
      <h2 id={headingId} className="mne-heading">
        {t(heading)}
      </h2>
      <ParagraphEditor
        blocks={props.blocks}
        numbered={numbered}
        placeholder={t(placeholder)}
        onChange={change}
        renderPair={props.renderPair ?? noPair}
        onBlur={props.onBlur}
      />
    </section>
  );
});
