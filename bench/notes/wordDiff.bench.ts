// The word comparison of two versions of one paragraph at 1,000 to 50,000 characters:
// time and peak memory of `wordDiff`, beside the full suffix table it replaced, and of
// `wordDiffWithin`, the bounded comparison the page runs (which gives up on a rewrite
// past its budget; its time is checked against 50 ms, a long task on the page). Each case runs
// in a child process of its own, so its peak resident size is its own. Figures only.
//   npx tsx bench/notes/wordDiff.bench.ts
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { wordDiff, wordDiffWithin, wordTokens } from '../../client/notes/wordDiff';
import { reportBudget } from '../budget';

const kRuns = Number(process.env.BENCH_RUNS ?? 5);
const kVocabulary = ['plan', 'the', 'meeting', 'notes', 'for', 'Monday', 'جلسه', 'برنامه', 'and', 'review', 'draft', 'a'];

// A seeded generator, so every run compares the same texts.
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

function paragraph(length: number, next: () => number): string[] {
  const words: string[] = [];
  let size = 0;
  while (size < length) {
    const word = kVocabulary[Math.floor(next() * kVocabulary.length)] as string;
    words.push(word);
    size += word.length + 1;
  }
  return words;
}

/** Two versions: `edited` changes one word in fifty; `rewritten` shares only the vocabulary. */
function pair(kind: string, length: number): [string, string] {
  const next = random(length);
  const a = paragraph(length, next);
  if (kind === 'rewritten') return [a.join(' '), paragraph(length, random(length + 1)).join(' ')];
  const b = a.map((word, k) => (k % 50 === 25 ? (kVocabulary[Math.floor(next() * kVocabulary.length)] as string) : word));
  return [a.join(' '), b.join(' ')];
}

// The routine before: a flat table of (m+1)(n+1) cells, then the walk.
function tableWordDiff(a: string, b: string): number {
  const left = wordTokens(a);
  const right = wordTokens(b);
  const m = left.length;
  const n = right.length;
  const width = n + 1;
  const cells = new Uint16Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i -= 1) {
    for (let j = n - 1; j >= 0; j -= 1) {
      const k = i * width + j;
      cells[k] =
        left[i] === right[j]
          ? (cells[k + width + 1] as number) + 1
          : Math.max(cells[k + width] as number, cells[k + 1] as number);
    }
  }
  return cells[0] as number;
}

function runCase(routine: string, kind: string, length: number): void {
  const [a, b] = pair(kind, length);
  let compared = true;
  const compare =
    routine === 'table'
      ? () => tableWordDiff(a, b)
      : routine === 'page'
        ? () => (compared = wordDiffWithin(a, b) !== null)
        : () => wordDiff(a, b).length;
  const before = process.resourceUsage().maxRSS;
  const times: number[] = [];
  for (let run = 0; run < kRuns; run += 1) {
    const start = performance.now();
    compare();
    times.push(performance.now() - start);
  }
  times.sort((x, y) => x - y);
  const peak = (process.resourceUsage().maxRSS - before) / 1024;
  const tokens = `${wordTokens(a).length}x${wordTokens(b).length}`;
  process.stdout.write(
    JSON.stringify({
      tokens,
      median: times[times.length >> 1],
      min: times[0],
      max: times[times.length - 1],
      peak,
      compared,
    }),
  );
}

function main(): void {
  const [, , routine, kind, length] = process.argv;
  if (routine !== undefined && kind !== undefined && length !== undefined) {
    runCase(routine, kind, Number(length));
    return;
  }
  const self = fileURLToPath(import.meta.url);
  console.log(`wordDiff, ${kRuns} runs per case; time in ms (median, min-max); peak = growth of resident memory in MB`);
  const cases: [string, string, number][] = [];
  for (const length of [1_000, 10_000, 20_000, 50_000]) {
    // A rewrite walks a band as wide as the text: seconds at 20,000 characters and more.
    cases.push(['banded', 'edited', length], ['banded', 'rewritten', length]);
    cases.push(['page', 'edited', length], ['page', 'rewritten', length]);
    // The full table of a 50,000-character pair needs about 580 MB: left out past 10,000.
    if (length <= 10_000) cases.push(['table', 'edited', length], ['table', 'rewritten', length]);
  }
  let slowestPage: { what: string; median: number; min: number; max: number } | null = null;
  for (const [routine, kind, length] of cases) {
    const out = execFileSync(process.execPath, [...process.execArgv, self, routine, kind, String(length)], {
      encoding: 'utf8',
    });
    const figures = JSON.parse(out) as {
      tokens: string;
      median: number;
      min: number;
      max: number;
      peak: number;
      compared: boolean;
    };
    console.log(
      `${String(length).padStart(6)} chars ${kind.padEnd(9)} ${routine.padEnd(6)} tokens ${figures.tokens.padEnd(12)} ` +
        `${figures.median.toFixed(1).padStart(8)} ms (${figures.min.toFixed(1)}-${figures.max.toFixed(1)})  peak ${figures.peak.toFixed(1)} MB` +
        (figures.compared ? '' : '  (not compared: past the budget)'),
    );
    if (routine === 'page' && (slowestPage === null || figures.median > slowestPage.median))
      slowestPage = { what: `wordDiff on the page, ${kind} ${length} chars (slowest case)`, ...figures };
  }
  if (slowestPage !== null)
    reportBudget({
      what: slowestPage.what,
      value: slowestPage.median,
      low: slowestPage.min,
      high: slowestPage.max,
      unit: 'ms',
      max: 50,
    });
}

main();
