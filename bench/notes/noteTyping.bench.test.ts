// Typing in long notes in the real program: notes of 200, 2,000 and 10,000 paragraphs, the time
// from a key's keydown to the next frame, the longest frame at the save after the keys and at an
// open, and the open of each note (a click in the list until its
// first screenful of paragraphs is painted) beside the read of its rows, run after run in
// alternating order. The read is the screen's own: the host calls the note's load makes, sent
// from the page through the page's road to the host and their replies parsed, timed in the page.
// Figures and budgets only.
//   npx vitest run --config bench/notes/vitest.config.ts
// QUORVANE_PROGRAM=path runs another build of the program (an older one, to compare).
import { it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { keyBetween } from '../../client/data/orderKey';
import { newUuidV7 } from '../../client/data/uuid';
import { englishTexts } from '../../client/i18n/en';
import { createNote, loadNote } from '../../client/notes/noteRepository';
import { BridgeHost } from '../../client/test-support/bridge';
import { seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { makeDataDirs, programPath, programSession } from '../../tests/e2e/harness';
import { reportBudget } from '../budget';
import { installFrameRecorder } from '../frames';

const session = programSession();
const kRuns = Number(process.env.BENCH_RUNS ?? 7);
const kKeys = Number(process.env.BENCH_KEYS ?? 30);
const kSaves = Number(process.env.BENCH_SAVES ?? 5);
const kNotes = [
  { paragraphs: 200, keyBudgetMs: 16 },
  { paragraphs: 2_000, keyBudgetMs: 50 },
  { paragraphs: 10_000, keyBudgetMs: 50 },
] as const;
// The longest frame at the save after typing stays under this.
const kSaveFrameBudget = 50;
const kOpenBudget = 2;

const median = (values: readonly number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] as number;
const fixed = (n: number) => n.toFixed(1);
type HostCall = { cmd: string; args: Record<string, unknown> };

it('times keys and opens in notes of 200 and 2,000 paragraphs', async () => {
  const dirs = makeDataDirs();
  const host = new BridgeHost(`${dirs.XDG_DATA_HOME}/com.quorvane.desktop`);
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspace = String((await adapter.select('SELECT id FROM workspace ORDER BY seed_key LIMIT 1'))[0]?.id);
  const notes: { id: string; title: string; paragraphs: number; keyBudgetMs: number; read: HostCall[] }[] = [];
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
    // The host calls of the screen's load of this note, as a warm page makes them.
    const read: HostCall[] = [];
    const recording = new SqliteCommandAdapter((cmd, args) => {
      read.push({ cmd, args });
      return host.call(cmd, args);
    });
    await loadNote(recording, id);
    read.length = 0;
    await loadNote(recording, id);
    notes.push({ id, title, paragraphs, keyBudgetMs, read });
  }
  await host.close({ keepData: true });

  const { browser } = await session.start({ dirs });
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
  await browser.setWindowSize(1280, 800);
  await browser.setTimeout({ script: 180_000 });
  await installFrameRecorder(browser);
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${englishTexts['shell.nav.notes']}"]`)).click();
  await (await browser.$('.nl-row')).waitForExist({ timeout: 60_000 });

  // Opens the note from the list (after another one) and waits for what a user sees: its title
  // and paragraphs down to the bottom of the window (or all of them, when fewer), painted. A
  // traced open also answers when each step of it happened, from the click: the editor's
  // skeleton, each host call, the title shown, the screenful drawn.
  const openNote = (title: string, away: string, count: number, traced = false) =>
    browser.executeAsync(
      (target: string, other: string, paragraphs: number, trace: boolean, done: (result: { ms: number; steps: string[] }) => void) => {
        const steps: string[] = [];
        let began = 0;
        const mark = (what: string) => steps.push(`${(performance.now() - began).toFixed(1)} ${what}`);
        const host = (window as unknown as { __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> } }).__QUORVANE_HOST__;
        const invoke = host.invoke;
        const screenful = () => {
          if ((document.querySelector<HTMLInputElement>('.ne-title')?.value ?? '') !== target) return false;
          const areas = document.querySelectorAll('.ne-para');
          if (areas.length === paragraphs) return true;
          const last = areas[areas.length - 1];
          return last !== undefined && last.getBoundingClientRect().bottom >= window.innerHeight;
        };
        const row = (name: string) =>
          Array.from(document.querySelectorAll<HTMLElement>('.nl-row')).find(
            (el) => el.querySelector('.nl-title')?.textContent?.trim() === name,
          ) as HTMLElement;
        row(other).click();
        const start = () => {
          let skeleton = false;
          let titled = false;
          const observer = new MutationObserver(() => {
            if (!skeleton && document.querySelector('.ne-skeleton')) {
              skeleton = true;
              mark('skeleton');
            }
            if (!titled && document.querySelector<HTMLInputElement>('.ne-title')?.value === target) {
              titled = true;
              mark(`title and ${document.querySelectorAll('.ne-para').length} paragraphs in the page`);
            }
          });
          if (trace) {
            observer.observe(document.body, { childList: true, subtree: true });
            host.invoke = (text: string) => {
              const what = (JSON.parse(text) as { cmd: string; args: { sql?: string } }).args.sql?.slice(0, 48) ?? text.slice(0, 48);
              mark(`call ${what}`);
              return invoke.call(host, text).then((reply) => {
                mark(`reply ${what}`);
                return reply;
              });
            };
          }
          began = performance.now();
          const frames = (window as unknown as { benchFrames: { begin(): void; armed?: boolean } }).benchFrames;
          if (frames.armed) frames.begin();
          row(target).click();
          // Checked after each task, not only each frame, so a screenful drawn early is not
          // timed a frame late; the frame after it is the paint.
          const check = () => {
            if (!screenful()) {
              setTimeout(check, 0);
              return;
            }
            mark('screenful drawn');
            requestAnimationFrame(() => {
              const ms = performance.now() - began;
              mark('next frame');
              observer.disconnect();
              host.invoke = invoke;
              done({ ms, steps });
            });
          };
          check();
        };
        const settled = () => (document.querySelector('.ne-para') ? setTimeout(start, 300) : requestAnimationFrame(settled));
        settled();
      },
      title,
      away,
      count,
      traced,
    );
  // The load's host calls one after another, as the load awaits them, each reply parsed.
  const bareRead = (calls: HostCall[]) =>
    browser.executeAsync((sent: HostCall[], done: (ms: number) => void) => {
      const host = (window as unknown as { __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> } }).__QUORVANE_HOST__;
      const start = performance.now();
      void (async () => {
        for (const call of sent) {
          const reply = JSON.parse(String(await host.invoke(JSON.stringify(call)))) as { ok?: unknown };
          if (!('ok' in reply)) throw new Error('the read failed');
        }
        done(performance.now() - start);
      })();
    }, calls);

  console.log(`\nprogram ${programPath}; the read: ${notes[0]!.read.length} host calls`);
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
        read = await bareRead(note.read);
        open = (await openNote(note.title, other, note.paragraphs)).ms;
      } else {
        open = (await openNote(note.title, other, note.paragraphs)).ms;
        read = await bareRead(note.read);
      }
      reads.push(read);
      opens.push(open);
      ratios.push(open / read);
    }

    // Where one more open's time goes, ms from the click (before any typing, whose save would
    // reload the screen on the next open).
    const traced = await openNote(note.title, other, note.paragraphs, true);
    // One more open with its frames: from the click until the rest of the note has come in (half
    // a second after the first screenful).
    await browser.execute(() => {
      (window as unknown as { benchFrames: { armed?: boolean } }).benchFrames.armed = true;
    });
    await openNote(note.title, other, note.paragraphs);
    const openGaps = await browser.executeAsync((done: (gaps: number[]) => void) => {
      const frames = (window as unknown as { benchFrames: { end(): number[]; armed?: boolean } }).benchFrames;
      frames.armed = false;
      setTimeout(() => done(frames.end()), 500);
    });

    // Keys typed into the middle paragraph, one per call; each timed in the page from its keydown
    // to the next frame. The pane is scrolled down to the paragraph, a window at a time, as a
    // user would, until it is drawn.
    await browser.executeAsync(
      (prefix: string, done: () => void) => {
        const find = () =>
          Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para')).find((area) => area.value.startsWith(prefix));
        // The box that scrolls the paragraphs: the editor's own pane on a wide window.
        const scroller = (from: Element | null): Element => {
          for (let box = from; box !== null; box = box.parentElement) {
            if (box.scrollHeight > box.clientHeight && getComputedStyle(box).overflowY !== 'visible') return box;
          }
          return document.scrollingElement ?? document.documentElement;
        };
        const pane = scroller(document.querySelector('.ne-blocks'));
        const step = () => {
          const area = find();
          if (area === undefined) {
            pane.scrollTop += pane.clientHeight;
            requestAnimationFrame(step);
            return;
          }
          area.scrollIntoView({ block: 'center' });
          area.focus();
          area.setSelectionRange(area.value.length, area.value.length);
          const times: number[] = [];
          (window as unknown as { __keyTimes: number[] }).__keyTimes = times;
          area.addEventListener('keydown', (event) => {
            const down = event.timeStamp;
            requestAnimationFrame(() => times.push(performance.now() - down));
          });
          done();
        };
        step();
      },
      `Paragraph ${(note.paragraphs >> 1) + 1} `,
    );
    const letters = 'the quick brown fox jumps over the lazy dog';
    for (let k = 0; k < kKeys; k += 1) await browser.keys(letters[k % letters.length]!);
    const keys = await browser.execute(() => (window as unknown as { __keyTimes: number[] }).__keyTimes);
    // The save the keys bring: the frames from the last key until a write has been answered and
    // the host has had no call for 300 ms.
    // Traced too: each host call and its answer, and each frame held over 30 ms, ms from the
    // last key, so a long frame shows which answer it followed.
    const measureSave = () =>
      browser.executeAsync((done: (result: { gaps: number[]; steps: string[] }) => void) => {
        const w = window as unknown as {
          benchFrames: { begin(): void; end(): number[] };
          __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> };
        };
        const host = w.__QUORVANE_HOST__;
        const invoke = host.invoke;
        let written = false;
        let inFlight = 0;
        let last = performance.now();
        const began = performance.now();
        const steps: string[] = [];
        const mark = (what: string) => steps.push(`${(performance.now() - began).toFixed(1)} ${what}`);
        host.invoke = (text: string) => {
          inFlight += 1;
          last = performance.now();
          const call = JSON.parse(text) as { cmd: string; args: { sql?: string; statements?: unknown[] } };
          const what =
            call.args.sql?.slice(0, 48) ?? (call.args.statements ? `${call.cmd} of ${call.args.statements.length} statements` : call.cmd);
          mark(`call ${what}`);
          const reply = invoke.call(host, text);
          const answered = (answer: unknown) => {
            inFlight -= 1;
            last = performance.now();
            mark(`reply ${what} (${typeof answer === 'string' ? answer.length : 0} characters)`);
            if (text.includes('"write_atomic"')) written = true;
          };
          reply.then(answered, answered);
          return reply;
        };
        let frame = performance.now();
        let tracing = true;
        const watch = (now: number) => {
          if (now - frame > 30) steps.push(`${(now - began).toFixed(1)} frame held ${(now - frame).toFixed(1)} ms`);
          frame = now;
          if (tracing) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        w.benchFrames.begin();
        const check = () => {
          const quiet = inFlight === 0 && performance.now() - last >= 300;
          if ((written && quiet) || performance.now() - began > 20_000) {
            host.invoke = invoke;
            tracing = false;
            done({ gaps: w.benchFrames.end(), steps });
          } else setTimeout(check, 50);
        };
        check();
      });
    // The first save after the keys above, then more, each after as many keys again: the figure is
    // the median of each save's longest frame.
    const saves = [await measureSave()];
    for (let round = 1; round < kSaves; round += 1) {
      for (let k = 0; k < kKeys; k += 1) await browser.keys(letters[k % letters.length]!);
      saves.push(await measureSave());
    }
    const longest = saves.map((one) => Math.max(...one.gaps));
    const save = saves[longest.indexOf(Math.max(...longest))]!;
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
    console.log(
      `${' '.repeat(15)}   longest frame at a save after the keys, median of ${saves.length} saves ${fixed(median(longest))} ms (${fixed(Math.min(...longest))}–${fixed(Math.max(...longest))}, budget ${kSaveFrameBudget}), at an open ${fixed(Math.max(...openGaps))} ms`,
    );
    reportBudget({
      what: `the longest frame at a save in a note of ${note.paragraphs} paragraphs`,
      value: median(longest),
      low: Math.min(...longest),
      high: Math.max(...longest),
      unit: 'ms',
      max: kSaveFrameBudget,
    });
    console.log(
      `${' '.repeat(15)}   the slowest save, ms from the last key:\n${save.steps.map((step) => `${' '.repeat(19)}${step}`).join('\n')}`,
    );
    console.log(`${' '.repeat(15)}   one open, ms from the click:\n${traced.steps.map((step) => `${' '.repeat(19)}${step}`).join('\n')}`);
    reportBudget({
      what: `a key in a note of ${note.paragraphs} paragraphs, keydown to the next frame`,
      value: median(keys),
      low: sorted[0] as number,
      high: p90,
      unit: 'ms',
      max: note.keyBudgetMs,
    });
    reportBudget({
      what: `a note of ${note.paragraphs} paragraphs opened to its first screenful, against the read of its rows`,
      value: median(ratios),
      low: Math.min(...ratios),
      high: Math.max(...ratios),
      unit: '×',
      max: kOpenBudget,
    });
  }
});
