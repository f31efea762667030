// The note's project and the tasks it is linked to, with a picker for more.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { prefetch, readKind, takeRead } from '../data/readAhead';
import { normalizeText } from '../data/text';
import { useTranslator } from '../i18n/translator';
import { ProjectPicker } from '../projects/ProjectPicker';
import { visibleProjects, type Project } from '../projects/projectModel';
import { listWorkspaceTasks } from '../tasks/model/taskRepository';
import type { Task } from '../tasks/model/taskModel';
import { ActionList, Button, TextBox } from '../ui';
import { listProjects } from '../workspaces/workspaceStore';
import { loadNoteProject } from './noteRepository';
import {
  linkNoteAndTask,
  listNoteTasks,
  setNoteProject,
  unlinkNoteAndTask,
  type LinkedTask,
} from './noteTaskLinkRepository';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';

export interface NoteLinksFieldProps {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly workspaceId: string;
  readonly reloadToken: number;
  readonly onWrote: () => void;
}

type LinksAnswer = [readonly Project[], readonly LinkedTask[], { projectId: string | null } | null];

// Only the note's project: its blocks are the editor's, and a long note would be read twice.
const readLinks = (adapter: DatabaseAdapter, noteId: string): Promise<LinksAnswer> =>
  Promise.all([listProjects(adapter), listNoteTasks(adapter, noteId), loadNoteProject(adapter, noteId).catch(() => null)]);

const kNoteLinks = readKind<LinksAnswer>('noteLinks');

/**
 * Starts the field's first read while its note is still loading, so that the host answers it
 * right after the note's blocks and the field opens filled, in the note's own first drawing.
 * The field of that note, mounted with the same reload token, takes it instead of reading;
 * answers the read's removal, for an editor closed before its field was shown.
 */
export function readNoteLinksEarly(adapter: DatabaseAdapter, noteId: string, reloadToken: number): () => void {
  return prefetch(adapter, kNoteLinks, noteId, reloadToken, () => readLinks(adapter, noteId)).drop;
}

// Typed and stored titles compare in one form, so Arabic letter forms find Persian titles.
const searchForm = (text: string): string => normalizeText(text).trim().toLowerCase();

export function NoteLinksField(props: NoteLinksFieldProps) {
  const { t } = useTranslator();
  const { adapter, noteId, workspaceId, reloadToken } = props;
  const [counter, setCounter] = useState(0);
  // Read before a write or a pull that the token counts: the field reads again itself.
  const [early] = useState(() => takeRead(adapter, kNoteLinks, noteId, reloadToken));
  const firstRead = useRef(early);
  const [projects, setProjects] = useState<readonly Project[]>(early?.arrived()?.[0] ?? []);
  const [linked, setLinked] = useState<readonly LinkedTask[]>(early?.arrived()?.[1] ?? []);
  const [projectId, setProjectId] = useState<string | null>(early?.arrived()?.[2]?.projectId ?? null);
  const [picking, setPicking] = useState(false);
  const [query, setQuery] = useState('');
  const [candidates, setCandidates] = useState<readonly Task[]>([]);

  const loadLinks = useCallback(() => {
    // The first load takes the read started beside the note's, when there is one.
    const read = firstRead.current;
    firstRead.current = null;
    return read?.answer ?? readLinks(adapter, noteId);
  }, [adapter, noteId]);
  useLatestRun(
    loadLinks,
    useMemo(() => [reloadToken, counter], [reloadToken, counter]),
    ([allProjects, tasks, note]) => {
      setProjects(allProjects);
      setLinked(tasks);
      if (note) setProjectId(note.projectId);
    },
    (error) => reportFailure('failed to load note links', error),
  );

  const loadCandidates = useMemo(
    () => (picking ? () => listWorkspaceTasks(adapter, workspaceId) : null),
    [picking, adapter, workspaceId],
  );
  useLatestRun(loadCandidates, reloadToken, setCandidates, () => setCandidates([]));

  const write = (run: () => Promise<void>) => {
    run().then(
      () => {
        props.onWrote();
        setCounter((n) => n + 1);
      },
      (error: unknown) => {
        reportFailure('failed to change note links', error);
        setCounter((n) => n + 1);
      },
    );
  };

  const wanted = searchForm(query);
  const shown = candidates.filter(
    (task) => !linked.some((link) => link.id === task.id) && searchForm(task.title).includes(wanted),
  );
  const ownProjects = projects.filter((project) => project.workspaceId === workspaceId);
  return (
    <div className="nlf-root">
      <div className="nlf-row">
        <ProjectPicker
          adapter={adapter}
          workspaceId={workspaceId}
          projects={visibleProjects(ownProjects, projectId)}
          value={projectId}
          label={t('notes.links.project')}
          onChange={(id) => {
            setProjectId(id);
            write(() => setNoteProject(adapter, noteId, id));
          }}
          onProjectCreated={() => setCounter((n) => n + 1)}
        />
      </div>
      <div className="nlf-row">
        <span className="nlf-label">{t('notes.links.tasks')}</span>
        <div className="nlf-chips">
          {linked.map((task) => (
            <span key={task.id} className="nlf-chip">
              <span className="nlf-chip-title" dir="auto">
                {task.title}
              </span>
              <button
                type="button"
                className="nlf-chip-remove"
                aria-label={t('notes.links.remove')}
                onClick={() => write(() => unlinkNoteAndTask(adapter, noteId, task.id))}
              >
                ×
              </button>
            </span>
          ))}
          <Button variant="ghost" aria-expanded={picking} onPress={() => setPicking((open) => !open)}>
            {t('notes.links.add')}
          </Button>
        </div>
      </div>
      {picking ? (
        <div className="nlf-picker">
          <TextBox value={query} onChange={setQuery} ariaLabel={t('notes.links.tasks')} />
          <ActionList
            ariaLabel={t('notes.links.tasks')}
            className="nlf-options"
            itemClassName="nlf-option"
            items={shown.map((task) => ({ id: task.id, textValue: task.title }))}
            onAction={(id) => {
              setPicking(false);
              setQuery('');
              write(() => linkNoteAndTask(adapter, noteId, id));
            }}
            renderItem={(task) => <span dir="auto">{task.textValue}</span>}
          />
        </div>
      ) : null}
    </div>
  );
}
