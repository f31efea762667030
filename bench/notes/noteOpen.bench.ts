// Opening a note of 2,000 paragraphs (`loadNote`: the note, its blocks, their writers and the
// reading order) beside the bare read of the same block rows through the same host, run after
// run in alternating order. Figures only.
//   npx tsx bench/notes/noteOpen.bench.ts
import { keyBetween } from '../../client/data/orderKey';
import { newUuidV7 } from '../../client/data/uuid';
import { createNote, loadNote } from '../../client/notes/noteRepository';
import { openTestDatabase } from '../../client/test-support/testDatabase';
import { seedWorkspaces } from '../../client/workspaces/workspaceStore';

const kParagraphs = Number(process.env.BENCH_PARAGRAPHS ?? 2_000);
const kRuns = Number(process.env.BENCH_RUNS ?? 9);

const median = (values: readonly number[]): number => [...values].sort((x, y) => x - y)[values.length >> 1] as number;

async function main(): Promise<void> {
  const db = await openTestDatabase();
  try {
    const { adapter } = db;
    await seedWorkspaces(adapter);
    const workspace = String((await adapter.select('SELECT id FROM workspace ORDER BY seed_key LIMIT 1'))[0]?.id);
    const noteId = newUuidV7();
    await createNote(adapter, { noteId, workspaceId: workspace });
    // The rows as saves leave them: a block and the stamp of its text each, written in one batch here.
    let key: string | null = null;
    const statements = [];
    for (let k = 0; k < kParagraphs; k += 1) {
      key = keyBetween(key, null);
      const id = newUuidV7();
      statements.push(
        {
          sql: "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, device_label) VALUES (?, ?, ?, 'text', ?, ?, 'Desk')",
          params: [id, workspace, noteId, `Paragraph ${k + 1} of the long note, with a few words in it.`, key],
        },
        {
          sql: "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES ('note_block', ?, 'text', ?, 'bench')",
          params: [id, `${String(Date.now()).padStart(13, '0')}:000000:bench`],
        },
      );
    }
    await adapter.writeAtomic(statements);

    const bare = async (): Promise<number> => {
      const start = performance.now();
      await adapter.select(
        "SELECT id, note_id, text, order_key, conflict_of, device_label FROM note_block WHERE note_id = ? AND deleted_at IS NULL AND kind = 'text'",
        [noteId],
      );
      return performance.now() - start;
    };
    const open = async (): Promise<number> => {
      const start = performance.now();
      const note = await loadNote(adapter, noteId);
      if (note?.blocks.length !== kParagraphs) throw new Error('the note did not open whole');
      return performance.now() - start;
    };
    await open();
    await bare();
    const opens: number[] = [];
    const reads: number[] = [];
    const ratios: number[] = [];
    for (let run = 0; run < kRuns; run += 1) {
      let read: number;
      let opened: number;
      if (run % 2 === 0) {
        read = await bare();
        opened = await open();
      } else {
        opened = await open();
        read = await bare();
      }
      reads.push(read);
      opens.push(opened);
      ratios.push(opened / read);
    }
    const sorted = [...ratios].sort((x, y) => x - y);
    console.log(`a note of ${kParagraphs} paragraphs, ${kRuns} alternating runs`);
    console.log(`  bare read of the blocks  median ${median(reads).toFixed(1)} ms`);
    console.log(`  loadNote                 median ${median(opens).toFixed(1)} ms`);
    console.log(
      `  open / read              median ${median(ratios).toFixed(2)} (spread ${sorted[0]?.toFixed(2)}-${sorted[sorted.length - 1]?.toFixed(2)})`,
    );
  } finally {
    await db.close();
  }
}

await main();
