import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { NOTE_TASK_LINK_NAMESPACE, uuidV5 } from '../changelog/uuidV5';
import { createTask, softDeleteTask } from '../tasks/model/taskRepository';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { createNote, saveNoteBody } from './noteRepository';
import {
  linkNoteAndTask,
  listNotesOfProject,
  listNotesOfTask,
  listNoteTasks,
  noteTaskLinkId,
  setNoteProject,
  unlinkNoteAndTask,
} from './noteTaskLinkRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function newNote(title: string): Promise<string> {
  const noteId = newUuidV7();
  await createNote(adapter(), { noteId, workspaceId: seeded().work });
  await saveNoteBody(adapter(), noteId, { title }, null);
  return noteId;
}

async function newTask(title: string): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title } });
  return taskId;
}

const linkWrites = async (): Promise<number> =>
  Number((await adapter().select("SELECT COUNT(*) AS n FROM outbox WHERE entity_type = 'note_task_link'"))[0]?.n);

describe('links between notes and tasks', () => {
  it('names a link by its pair, writes it once, and revives the same row', async () => {
    const noteId = await newNote('Plan');
    const taskId = await newTask('Call');
    const id = await noteTaskLinkId(noteId, taskId);
    expect(id).toBe(await uuidV5(NOTE_TASK_LINK_NAMESPACE, `${noteId}:${taskId}`));

    await unlinkNoteAndTask(adapter(), noteId, taskId);
    expect(await linkWrites()).toBe(0);
    await linkNoteAndTask(adapter(), noteId, taskId);
    await linkNoteAndTask(adapter(), noteId, taskId);
    expect(await linkWrites()).toBe(1);
    await unlinkNoteAndTask(adapter(), noteId, taskId);
    expect(await listNoteTasks(adapter(), noteId)).toEqual([]);
    await linkNoteAndTask(adapter(), noteId, taskId);
    expect(await linkWrites()).toBe(3);
    expect((await adapter().select('SELECT id FROM note_task_link')).map((row) => row.id)).toEqual([id]);
    expect(await listNoteTasks(adapter(), noteId)).toEqual([{ id: taskId, title: 'Call', editedAt: null }]);
  });

  it('lists only live tasks and live notes, last edited note first', async () => {
    const older = await newNote('Older');
    const newer = await newNote('Newer');
    const untouched = newUuidV7();
    await createNote(adapter(), { noteId: untouched, workspaceId: seeded().work });
    await adapter().execute('UPDATE note SET edited_at = ? WHERE id = ?', ['2026-01-01T00:00:00.000Z', older]);
    const taskId = await newTask('Call');
    const gone = await newTask('Gone');
    for (const noteId of [untouched, older, newer]) await linkNoteAndTask(adapter(), noteId, taskId);
    await linkNoteAndTask(adapter(), newer, gone);
    await softDeleteTask(adapter(), { id: gone, workspaceId: seeded().work });
    expect((await listNotesOfTask(adapter(), taskId)).map((note) => note.title)).toEqual(['Newer', 'Older', '']);
    expect(await listNoteTasks(adapter(), newer)).toEqual([{ id: taskId, title: 'Call', editedAt: null }]);
  });

  it('sets and clears the project without marking the note edited', async () => {
    const noteId = newUuidV7();
    await createNote(adapter(), { noteId, workspaceId: seeded().work });
    const projectId = newUuidV7();
    await setNoteProject(adapter(), noteId, projectId);
    expect(await listNotesOfProject(adapter(), projectId)).toEqual([{ id: noteId, title: '', editedAt: null }]);
    await setNoteProject(adapter(), noteId, null);
    expect(await listNotesOfProject(adapter(), projectId)).toEqual([]);
    await expect(setNoteProject(adapter(), 'nope', null)).rejects.toThrow('note nope does not exist');
  });
});
