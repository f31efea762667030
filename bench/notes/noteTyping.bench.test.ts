// Typing in long notes in the real program: notes of 200 and 2,000 paragraphs, the time from a
// key's keydown to the next frame, and the open of each note beside the bare read of its block
// rows through the host, run after run in alternating order. Figures and budgets only.
//   npx vitest run --config bench/notes/vitest.config.ts
import { it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { keyBetween } from '../../client/data/orderKey';
import { newUuidV7 } from '../../client/data/uuid';
import { englishTexts } from '../../client/i18n/en';
import { createNote } from '../../client/notes/noteRepository';
import { BridgeHost } from '../../client/test-support/bridge';
import { seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { makeDataDirs, programSession } from '../../tests/e2e/harness';
import { reportBudget } from '../budget';

const session = programSession();
const kRuns = Number(process.env.BENCH_RUNS ?? 7);
const kKeys = Number(process.env.BENCH_KEYS ?? 30);
const kNotes = [
  { paragraphs: 200, keyBudgetMs: 16 },
  { paragraphs: 2_000, keyBudgetMs: 50 },
] as const;
const kOpenBudget = 2;

const median = (values: readonly number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] as number;
const fixed = (n: number) => n.toFixed(1);
const kBlockRead =
  "SELECT id, note_id, text, order_key, conflict_of, device_label FROM note_block WHERE note_id = ? AND deleted_at IS NULL AND kind = 'text'";

it('times keys and opens in notes of 200 and 2,000 paragraphs', async () => {
  const dirs = makeDataDirs();
  const host = new BridgeHost(`${dirs.XDG_DATA_HOME}/com.quorvane.desktop`);
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspace = String((await adapter.select('SELECT id FROM workspace ORDER BY seed_key LIMIT 1'))[0]?.id);
  const notes: { id: string; title: string; paragraphs: number; keyBudgetMs: number }[] = [];
  for (const { paragraphs, keyBudgetMs } of kNotes) {
    const id = newUuidV7();
    const title = `Long note ${paragraphs}`;
    await createNote(adapter, { noteId: id, workspaceId: workspace });
    const statements = [{ sql: 'UPDATE note SET title = ?, edited_at = ? WHERE id = ?', params: [title, new Date().toISOString(), id] }];
    let key: string | null = null;
    for (let k = 0; k < paragraphs; k += 1) {
      key = keyBetween(key, null);
      const block = newUuidV7();
      statements.push(
        {
          sql: "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, device_label) VALUES (?, ?, ?, 'text', ?, ?, 'Desk')",
          params: [block, workspace, id, `Paragraph ${k + 1} of the long note, with a few more words so that it wraps now and then.`, key],
        },
        {
          sql: "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES ('note_block', ?, 'text', ?, 'bench')",
          params: [block, `${String(Date.now()).padStart(13, '0')}:000000:bench`],
        },
      );
    }
    await adapter.writeAtomic(statements);
    notes.push({ id, title, paragraphs, keyBudgetMs });
  }
  await host.close({ keepData: true });

  const { browser } = await session.start({ dirs });
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
  await browser.setWindowSize(1280, 800);
  await browser.setTimeout({ script: 180_000 });
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${englishTexts['shell.nav.notes']}"]`)).click();
  await (await browser.$('.nl-row')).waitForExist({ timeout: 60_000 });

  // Opens the note from the list (after another one) and waits for all its paragraphs, painted.
  const openNote = (title: string, away: string, count: number) =>
    browser.executeAsync(
      (target: string, other: string, paragraphs: number, done: (ms: number) => void) => {
        const row = (name: string) =>
          Array.from(document.querySelectorAll<HTMLElement>('.nl-row')).find(
            (el) => el.querySelector('.nl-title')?.textContent?.trim() === name,
          ) as HTMLElement;
        row(other).click();
        const start = () => {
          const began = performance.now();
          row(target).click();
          const check = () => {
            if (document.querySelectorAll('.ne-para').length === paragraphs) requestAnimationFrame(() => done(performance.now() - began));
            else requestAnimationFrame(check);
          };
          check();
        };
        const settled = () => (document.querySelector('.ne-para') ? setTimeout(start, 300) : requestAnimationFrame(settled));
        settled();
      },
      title,
      away,
      count,
    );
  const bareRead = (noteId: string) =>
    browser.executeAsync(
      (sql: string, id: string, done: (ms: number) => void) => {
        const handler = (window as unknown as { webkit: { messageHandlers: Record<string, { postMessage(t: string): Promise<unknown> }> } })
          .webkit.messageHandlers.quorvane!;
        const start = performance.now();
        void handler
          .postMessage(JSON.stringify({ cmd: 'sqlite_select', args: { sql, params: [id] } }))
          .then(() => done(performance.now() - start));
      },
      kBlockRead,
      noteId,
    );

  console.log(
    `\nnote paragraphs   key ms median / p90 / max (budget)   bare read ms   open ms   open/read median, min–max (budget ${kOpenBudget}×)`,
  );
  for (const note of notes) {
    const other = notes.find((n) => n !== note)!.title;
    const reads: number[] = [];
    const opens: number[] = [];
    const ratios: number[] = [];
    for (let run = 0; run < kRuns; run += 1) {
      let read: number;
      let open: number;
      if (run % 2 === 0) {
        read = await bareRead(note.id);
        open = await openNote(note.title, other, note.paragraphs);
      } else {
        open = await openNote(note.title, other, note.paragraphs);
        read = await bareRead(note.id);
      }
      reads.push(read);
      opens.push(open);
      ratios.push(open / read);
    }

    // Keys typed into the middle paragraph, one per call; each timed in the page from its keydown
    // to the next frame.
    await browser.execute((index: number) => {
      const area = document.querySelectorAll<HTMLTextAreaElement>('.ne-para')[index]!;
      area.scrollIntoView({ block: 'center' });
      area.focus();
      area.setSelectionRange(area.value.length, area.value.length);
      const times: number[] = [];
      (window as unknown as { __keyTimes: number[] }).__keyTimes = times;
      area.addEventListener('keydown', (event) => {
        const down = event.timeStamp;
        requestAnimationFrame(() => times.push(performance.now() - down));
      });
    }, note.paragraphs >> 1);
    const letters = 'the quick brown fox jumps over the lazy dog';
    for (let k = 0; k < kKeys; k += 1) await browser.keys(letters[k % letters.length]!);
    const keys = await browser.execute(() => (window as unknown as { __keyTimes: number[] }).__keyTimes);
    const sorted = [...keys].sort((a, b) => a - b);
    const p90 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.9))] as number;
    const keyLine = `${fixed(median(keys))} / ${fixed(p90)} / ${fixed(sorted[sorted.length - 1] as number)} (${note.keyBudgetMs})`;
    const ratioLine = `${median(ratios).toFixed(2)}, ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}`;
    console.log(
      `${String(note.paragraphs).padStart(15)}   ${keyLine.padEnd(34)}   ${fixed(median(reads)).padStart(12)}   ${fixed(median(opens)).padStart(7)}   ${ratioLine}`,
    );
    console.log(
      `${' '.repeat(15)}   key ${median(keys) <= note.keyBudgetMs ? 'within' : 'OVER'} its budget; open ${median(ratios) <= kOpenBudget ? 'within' : 'OVER'} its budget`,
    );
    reportBudget({
      what: `a key in a note of ${note.paragraphs} paragraphs, keydown to the next frame`,
      value: median(keys),
      low: sorted[0] as number,
      high: p90,
      unit: 'ms',
      max: note.keyBudgetMs,
    });
    reportBudget({
      what: `a note of ${note.paragraphs} paragraphs opened, against the bare read of its rows`,
      value: median(ratios),
      low: Math.min(...ratios),
      high: Math.max(...ratios),
      unit: '×',
      max: kOpenBudget,
    });
  }
});
