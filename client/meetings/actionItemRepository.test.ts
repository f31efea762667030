import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { createTask } from '../tasks/model/taskRepository';
import { listNotesOfTask } from '../notes/noteTaskLinkRepository';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import {
  addActionItem,
  attachTaskToActionItem,
  dismissActionItem,
  editActionItem,
  listActionItems,
  listOpenActionItems,
  undismissActionItem,
} from './actionItemRepository';
import { createMeeting, saveMeetingHeader } from './meetingRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function newMeeting(title: string, start: string | null, noteId = newUuidV7()): Promise<string> {
  await createMeeting(adapter(), { noteId, workspaceId: seeded().work });
  await saveMeetingHeader(adapter(), noteId, { title, start: start === null ? null : new Date(start) });
  return noteId;
}

const add = (noteId: string, text: string, owner: string | null = null, dueDate: string | null = null) =>
  addActionItem(adapter(), noteId, { text, owner, dueDate });

describe('action items', () => {
  it('appends items in the order added and edits only the given fields', async () => {
    const noteId = await newMeeting('Sync', null);
    const first = await add(noteId, 'Send notes');
    await add(noteId, 'Book room', 'Sara', '2026-03-05');
    await add(noteId, 'Call vendor');
    const keys = (await adapter().select('SELECT order_key FROM action_item ORDER BY rowid')).map((r) => String(r.order_key));
    expect([...keys].sort()).toEqual(keys);

    await editActionItem(adapter(), first, { owner: 'Omid' });
    await editActionItem(adapter(), first, {});
    expect(await listActionItems(adapter(), noteId)).toEqual([
      { id: first, text: 'Send notes', owner: 'Omid', dueDate: null, taskId: null, dismissed: false },
      expect.objectContaining({ text: 'Book room', owner: 'Sara', dueDate: '2026-03-05' }),
      expect.objectContaining({ text: 'Call vendor', owner: null }),
    ]);
    const updates = await adapter().select("SELECT payload FROM outbox WHERE entity_type = 'action_item' AND entity_id = ?", [first]);
    // The create, and one update for the one edit that named a field.
    expect(updates).toHaveLength(2);
    await expect(add('nope', 'x')).rejects.toThrow('note nope does not exist');
    await expect(editActionItem(adapter(), 'nope', { text: 'x' })).rejects.toThrow('action item nope does not exist');
  });

  it('dismisses and brings back an item, and a task made from it links the meeting', async () => {
    const noteId = await newMeeting('Sync', null);
    const item = await add(noteId, 'Send notes');
    await dismissActionItem(adapter(), item, new Date('2026-03-02T10:00:00.000Z'));
    expect((await listActionItems(adapter(), noteId))[0]?.dismissed).toBe(true);
    expect(await listOpenActionItems(adapter(), '2026-03-02', 'UTC')).toEqual([]);
    await undismissActionItem(adapter(), item);
    expect(await listOpenActionItems(adapter(), '2026-03-02', 'UTC')).toHaveLength(1);

    const taskId = newUuidV7();
    await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'Send notes' } });
    await attachTaskToActionItem(adapter(), item, noteId, taskId);
    expect((await listActionItems(adapter(), noteId))[0]?.taskId).toBe(taskId);
    expect(await listOpenActionItems(adapter(), '2026-03-02', 'UTC')).toEqual([]);
    expect((await listNotesOfTask(adapter(), taskId)).map((note) => note.id)).toEqual([noteId]);
  });

  it('lists the open items of meetings up to the review day, by day, meeting and order', async () => {
    // Two meetings on one day, their ids chosen so the later-created one sorts first.
    const early = await newMeeting('Early', '2026-03-01T23:30:00.000Z', '0190aaaa-0000-7000-8000-000000000002');
    const sameDay = await newMeeting('Same day', '2026-03-02T03:00:00.000Z', '0190aaaa-0000-7000-8000-000000000001');
    const undated = await newMeeting('Undated', null);
    const later = await newMeeting('Later', '2026-03-04T09:00:00.000Z');
    await add(early, 'e1');
    await add(early, 'e2');
    await add(sameDay, 's1');
    await add(undated, 'u1');
    await add(later, 'l1');
    const handled = await add(early, 'gone');
    await dismissActionItem(adapter(), handled);

    const cases: [string, string, string[]][] = [
      // 23:30Z is already the next day in a zone east of UTC.
      ['Asia/Shanghai', '2026-03-02', ['s1', 'e1', 'e2', 'u1']],
      ['UTC', '2026-03-01', ['e1', 'e2', 'u1']],
      ['UTC', '2026-03-02', ['e1', 'e2', 's1', 'u1']],
      ['UTC', '2026-03-04', ['e1', 'e2', 's1', 'l1', 'u1']],
    ];
    for (const [zone, day, expected] of cases) {
      const open = await listOpenActionItems(adapter(), day, zone);
      expect(
        open.map((item) => item.text),
        `${zone} ${day}`,
      ).toEqual(expected);
    }
    expect((await listOpenActionItems(adapter(), '2026-03-02', 'Asia/Shanghai'))[0]).toMatchObject({
      noteId: sameDay,
      meetingTitle: 'Same day',
      meetingDay: '2026-03-02',
    });
  });
});
