// The note's project and the tasks it is linked to, with a picker for more.
import { useEffect, useState } from 'react';
import { ListBox, ListBoxItem } from 'react-aria-components';
import type { DatabaseAdapter } from '../data/adapter';
import { normalizeText } from '../data/text';
import { useTranslator } from '../i18n/translator';
import { ProjectPicker } from '../projects/ProjectPicker';
import { visibleProjects, type Project } from '../projects/projectModel';
import { listWorkspaceTasks } from '../tasks/taskRepository';
import type { Task } from '../tasks/taskModel';
import { Button, TextBox } from '../ui';
import { listProjects } from '../workspaces/workspaceStore';
import { loadNote } from './noteRepository';
import {
  linkNoteAndTask,
  listNoteTasks,
  setNoteProject,
  unlinkNoteAndTask,
  type LinkedTask,
} from './noteTaskLinkRepository';
import { reportFailure } from '../data/reportFailure';

export interface NoteLinksFieldProps {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly workspaceId: string;
  readonly reloadToken: number;
  readonly onWrote: () => void;
}

// Typed and stored titles compare in one form, so Arabic letter forms find Persian titles.
const searchForm = (text: string): string => normalizeText(text).trim().toLowerCase();

export function NoteLinksField(props: NoteLinksFieldProps) {
  const { t } = useTranslator();
  const { adapter, noteId, workspaceId, reloadToken } = props;
  const [counter, setCounter] = useState(0);
  const [projects, setProjects] = useState<readonly Project[]>([]);
  const [linked, setLinked] = useState<readonly LinkedTask[]>([]);
  const [projectId, setProjectId] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const [query, setQuery] = useState('');
  const [candidates, setCandidates] = useState<readonly Task[]>([]);

  useEffect(() => {
    let cancelled = false;
    Promise.all([listProjects(adapter), listNoteTasks(adapter, noteId), loadNote(adapter, noteId).catch(() => null)]).then(
      ([allProjects, tasks, note]) => {
        if (cancelled) return;
        setProjects(allProjects);
        setLinked(tasks);
        if (note) setProjectId(note.projectId);
      },
      (error: unknown) => reportFailure('failed to load note links', error),
    );
    return () => {
      cancelled = true;
    };
  }, [adapter, noteId, reloadToken, counter]);

  useEffect(() => {
    if (!picking) return;
    let cancelled = false;
    listWorkspaceTasks(adapter, workspaceId).then(
      (tasks) => {
        if (!cancelled) setCandidates(tasks);
      },
      () => {
        if (!cancelled) setCandidates([]);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [picking, adapter, workspaceId, reloadToken]);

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
          <ListBox
            aria-label={t('notes.links.tasks')}
            className="nlf-options"
            items={shown}
            onAction={(key) => {
              setPicking(false);
              setQuery('');
              write(() => linkNoteAndTask(adapter, noteId, String(key)));
            }}
          >
            {(task) => (
              <ListBoxItem id={task.id} textValue={task.title} className="nlf-option">
                <span dir="auto">{task.title}</span>
              </ListBoxItem>
            )}
          </ListBox>
        </div>
      ) : null}
    </div>
  );
}
