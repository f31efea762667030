// One paragraph edited on two devices before either synced, through the note repository, the
// real sync client and the test sync server: each device shows the pair with its own version as
// "mine", and a resolution on one reaches the other.
import { describe, expect, it } from 'vitest';
import { compareHlc } from '../data/clock';
import { newUuidV7 } from '../data/uuid';
import { readActorId } from '../changelog/device';
import type { SyncServer } from '../../tools/sync-server/server';
import { devicesPerFile, syncClientFor, workId, type TestDevice } from '../test-support/testDevices';
import { keepConflictVersion, listNotes, loadNote, saveNoteBody, createNote, type OpenNote } from './noteRepository';

let server: SyncServer;
let desk: TestDevice;
let laptop: TestDevice;
devicesPerFile(2, (started, devices) => {
  server = started;
  [desk, laptop] = devices as [TestDevice, TestDevice];
});

async function opened(device: TestDevice, noteId: string): Promise<OpenNote> {
  const open = await loadNote(device.adapter, noteId);
  if (!open) throw new Error('the note is gone');
  return open;
}

const shown = (open: OpenNote) =>
  open.blocks.map((block) => [block.text, block.conflictOf === null ? 'main' : 'copy', block.deviceLabel, block.mine]);

async function textStamp(device: TestDevice, blockId: string): Promise<{ hlc: string; actor: string }> {
  const row = (
    await device.adapter.select(
      "SELECT hlc, actor_id FROM field_version WHERE entity_type = 'note_block' AND field = 'text' AND entity_id = ?",
      [blockId],
    )
  )[0];
  return { hlc: String(row?.hlc), actor: String(row?.actor_id) };
}

// A whole cycle, with room for a busy machine: this test is about what arrives, not how fast.
const sync = (device: TestDevice) => syncClientFor(device, server, device.adapter, 60_000).runSyncCycle();

describe('a paragraph edited on two devices', () => {
  it('comes back as a pair on both, each naming its own version, and one resolution settles both', async () => {
    const noteId = newUuidV7();
    await createNote(desk.adapter, { noteId, workspaceId: await workId(desk) });
    await saveNoteBody(desk.adapter, noteId, { title: 'Trip', paragraphs: ['Pack light', 'Meet at nine'] }, 'Desk');
    await sync(desk);
    await sync(laptop);
    expect(shown(await opened(laptop, noteId)).map(([text]) => text)).toEqual(['Pack light', 'Meet at nine']);

    // Both edit the second paragraph before either syncs; the laptop's edit is the later one.
    await saveNoteBody(desk.adapter, noteId, { paragraphs: ['Pack light', 'Meet at ten'] }, 'Desk');
    const paragraph = (await opened(desk, noteId)).blocks[1]?.id as string;
    const deskStamp = await textStamp(desk, paragraph);
    // Its clock follows the wall clock: once that has passed the desk's stamp, the laptop's is later.
    while (Date.now() <= Number(deskStamp.hlc.slice(0, 13))) await new Promise((resolve) => setTimeout(resolve, 1));
    await saveNoteBody(laptop.adapter, noteId, { paragraphs: ['Pack light', 'Meet at eleven'] }, 'Laptop');
    expect(compareHlc((await textStamp(laptop, paragraph)).hlc, deskStamp.hlc)).toBe(1);
    await sync(desk);
    await sync(laptop);
    await sync(desk);

    // The server kept the later text and made a copy of the desk's.
    expect(server.state.conflictCopies.map((copy) => [copy.conflictOf, copy.text, copy.deviceLabel])).toEqual([
      [paragraph, 'Meet at ten', 'Desk'],
    ]);
    const deskNote = await opened(desk, noteId);
    expect(shown(deskNote)).toEqual([
      ['Pack light', 'main', 'Desk', true],
      ['Meet at eleven', 'main', 'Laptop', false],
      ['Meet at ten', 'copy', 'Desk', true],
    ]);
    expect(shown(await opened(laptop, noteId))).toEqual([
      ['Pack light', 'main', 'Desk', false],
      ['Meet at eleven', 'main', 'Laptop', true],
      ['Meet at ten', 'copy', 'Desk', false],
    ]);
    // The desk's own words came back pulled: stamped with the actor the server registered, not the device id.
    const copyId = deskNote.blocks[2]?.id as string;
    const pulled = await textStamp(desk, copyId);
    expect(pulled.actor).toBe(await readActorId(desk.adapter));
    expect(pulled.actor).not.toBe(desk.deviceId);

    // The desk keeps its own version; the laptop follows at its next sync.
    await keepConflictVersion(desk.adapter, noteId, copyId);
    await sync(desk);
    await sync(laptop);
    for (const device of [desk, laptop]) {
      expect(shown(await opened(device, noteId)).map(([text, kind]) => [text, kind])).toEqual([
        ['Pack light', 'main'],
        ['Meet at ten', 'main'],
      ]);
      expect((await listNotes(device.adapter)).find((row) => row.id === noteId)?.twoVersions).toBe(false);
    }
    expect(server.state.conflictCopies).toHaveLength(1);
  });

  it("makes one copy of a device's last words when the other synced first, however often it saved meanwhile", async () => {
    const noteId = newUuidV7();
    await createNote(desk.adapter, { noteId, workspaceId: await workId(desk) });
    await saveNoteBody(desk.adapter, noteId, { title: 'Trip', paragraphs: ['Meet at nine'] }, 'Desk');
    await sync(desk);
    await sync(laptop);

    // The desk saves half a word and then the whole one; the laptop's later edit syncs first.
    await saveNoteBody(desk.adapter, noteId, { paragraphs: ['Meet at t'] }, 'Desk');
    await saveNoteBody(desk.adapter, noteId, { paragraphs: ['Meet at ten'] }, 'Desk');
    const paragraph = (await opened(desk, noteId)).blocks[0]?.id as string;
    const deskStamp = await textStamp(desk, paragraph);
    while (Date.now() <= Number(deskStamp.hlc.slice(0, 13))) await new Promise((resolve) => setTimeout(resolve, 1));
    await saveNoteBody(laptop.adapter, noteId, { paragraphs: ['Meet at eleven'] }, 'Laptop');
    await sync(laptop);
    await sync(desk);
    await sync(laptop);

    expect(
      server.state.conflictCopies.filter((copy) => copy.conflictOf === paragraph).map((copy) => [copy.text, copy.deviceLabel]),
    ).toEqual([['Meet at ten', 'Desk']]);
    for (const [device, mine] of [
      [desk, [false, true]],
      [laptop, [true, false]],
    ] as const) {
      expect(shown(await opened(device, noteId))).toEqual([
        ['Meet at eleven', 'main', 'Laptop', mine[0]],
        ['Meet at ten', 'copy', 'Desk', mine[1]],
      ]);
    }
  });
});
