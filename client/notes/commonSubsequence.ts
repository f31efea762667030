// The walk along a longest common subsequence that both note comparisons share.
//
// The walk is fixed by the suffix table L (L[i][j] = length of the longest common
// subsequence of a[i..] and b[j..]): equal items pair; otherwise the item of `a` goes
// when L[i+1][j] >= L[i][j+1], else the item of `b`. A full table needs (m+1)(n+1)
// cells, hundreds of megabytes for two long paragraphs, so the walk is made without it:
// - the edit distance D comes first (forward greedy search, linear memory), and every
//   cell of an optimal path lies on a diagonal i - j within a band that D bounds;
//   outside it L is only ever compared with cells that cannot be on such a path, so
//   the band's values decide the walk exactly as the full table would;
// - rows of L are made upwards from the last one; the walk goes downwards, so a stretch
//   of rows is halved: the middle row is made from the stretch's last, the top half is
//   walked against it, then the bottom half from where the top half came out. Only one
//   row per level of halving and one short block of rows at the bottom are held.

export type WalkStep = 'same' | 'removed' | 'added';

/** Called in walk order: `same` with both indexes, `removed` with i, `added` with j. */
export type WalkVisitor = (step: WalkStep, i: number, j: number) => void;

// A stretch of rows is walked from a block held whole once the block has at most this
// many cells (4 MB); fewer halvings, fewer rows made again.
const kBlockCells = 1 << 20;
const kOutside = -1;

type Items = Int32Array;

/**
 * The edit distance (insertions and removals) of a and b, by the forward greedy search;
 * -1 once it would pass `limit` (the search up to d costs about d squared steps).
 */
function editDistance(a: Items, b: Items, limit: number): number {
  const m = a.length;
  const n = b.length;
  const max = m + n;
  const furthest = new Int32Array(2 * max + 3);
  const at = (k: number): number => furthest[k + max + 1] as number;
  for (let d = 0; d <= max; d += 1) {
    if (d > limit) return -1;
    for (let k = -d; k <= d; k += 2) {
      let i = k === -d || (k !== d && at(k - 1) < at(k + 1)) ? at(k + 1) : at(k - 1) + 1;
      let j = i - k;
      while (i < m && j < n && a[i] === b[j]) {
        i += 1;
        j += 1;
      }
      furthest[k + max + 1] = i;
      if (i >= m && j >= n) return d;
    }
  }
  return max;
}

class BandedWalk {
  private readonly m: number;
  private readonly n: number;
  /** The band of diagonals i - j that optimal paths keep to. */
  private readonly low: number;
  private readonly high: number;
  private readonly width: number;
  private readonly blockRows: number;
  /** The rows of one block, reused from block to block. */
  private readonly block: Int32Array[] = [];

  constructor(
    private readonly a: Items,
    private readonly b: Items,
    private readonly visit: WalkVisitor,
    blockCells: number,
    distance: number,
  ) {
    this.m = a.length;
    this.n = b.length;
    const skew = this.m - this.n;
    const spare = (distance - Math.abs(skew)) / 2;
    this.low = Math.min(0, skew) - spare;
    this.high = Math.max(0, skew) + spare;
    this.width = this.high - this.low + 1;
    this.blockRows = Math.max(2, Math.floor(blockCells / this.width));
  }

  run(): void {
    const last = this.newRow();
    this.fillRow(this.m, last, null);
    const j = this.walk(0, this.m, 0, last);
    for (let k = j; k < this.n; k += 1) this.visit('added', this.m, k);
  }

  // Row i holds columns i - high .. i - low; cells past either end of b are never read from it.
  private newRow(): Int32Array {
    return new Int32Array(this.width).fill(kOutside);
  }

  private cell(row: Int32Array, i: number, j: number): number {
    if (j < 0 || j > this.n) return kOutside;
    const index = j - i + this.high;
    return index < 0 || index >= this.width ? kOutside : (row[index] as number);
  }

  /** Row i of L from row i + 1 (null for the last row). */
  private fillRow(i: number, row: Int32Array, below: Int32Array | null): void {
    const from = Math.max(0, i - this.high);
    const to = Math.min(this.n, i - this.low);
    for (let j = to; j >= from; j -= 1) {
      let value = 0;
      if (below !== null && j < this.n) {
        value =
          this.a[i] === this.b[j]
            ? this.cell(below, i + 1, j + 1) + 1
            : Math.max(this.cell(below, i + 1, j), this.cell(row, i, j + 1));
      }
      row[j - i + this.high] = value;
    }
  }

  /** Walks rows top .. bottom - 1 from column j, against row `bottom` of L; answers the column it leaves at. */
  private walk(top: number, bottom: number, j: number, bottomRow: Int32Array): number {
    if (bottom - top <= this.blockRows) return this.walkBlock(top, bottom, j, bottomRow);
    const middle = (top + bottom) >> 1;
    // Two rows roll upwards; the middle one is kept while the top half is walked.
    let row = bottomRow;
    const spare = [this.newRow(), this.newRow()];
    for (let i = bottom - 1; i >= middle; i -= 1) {
      const above = row === spare[0] ? (spare[1] as Int32Array) : (spare[0] as Int32Array);
      this.fillRow(i, above, row);
      row = above;
    }
    const out = this.walk(top, middle, j, row);
    return this.walk(middle, bottom, out, bottomRow);
  }

  private walkBlock(top: number, bottom: number, start: number, bottomRow: Int32Array): number {
    const rows: Int32Array[] = [];
    rows[bottom - top] = bottomRow;
    for (let i = bottom - 1; i >= top; i -= 1) {
      const row = (this.block[i - top] ??= this.newRow());
      this.fillRow(i, row, rows[i + 1 - top] as Int32Array);
      rows[i - top] = row;
    }
    let i = top;
    let j = start;
    while (i < bottom) {
      const here = rows[i - top] as Int32Array;
      const below = rows[i + 1 - top] as Int32Array;
      if (j < this.n && this.a[i] === this.b[j]) {
        this.visit('same', i, j);
        i += 1;
        j += 1;
      } else if (j >= this.n || this.cell(below, i + 1, j) >= this.cell(here, i, j + 1)) {
        this.visit('removed', i, j);
        i += 1;
      } else {
        this.visit('added', i, j);
        j += 1;
      }
    }
    return j;
  }
}

export interface WalkOptions {
  /** Bounds the block walked whole (tests make it small to halve often). */
  readonly blockCells?: number;
  /**
   * Refuses the walk, before any step, when its band would hold more cells than this:
   * the band is about (edit distance + 1) cells wide and one row per item of `a`.
   */
  readonly maxCells?: number;
}

/**
 * Walks a and b along a longest common subsequence (exact equality); where both
 * ways are as long, the item of `a` goes first. Answers false, having visited
 * nothing, when the walk would pass `maxCells`.
 */
export function walkCommonSubsequence(
  a: readonly string[],
  b: readonly string[],
  visit: WalkVisitor,
  options: WalkOptions = {},
): boolean {
  const { blockCells = kBlockCells, maxCells = Infinity } = options;
  // A common prefix is what the walk takes first anyway; it needs no rows.
  let prefix = 0;
  while (prefix < a.length && prefix < b.length && a[prefix] === b[prefix]) prefix += 1;
  const visitPrefix = (): void => {
    for (let k = 0; k < prefix; k += 1) visit('same', k, k);
  };
  if (prefix === a.length && prefix === b.length) {
    visitPrefix();
    return true;
  }
  // Items as small numbers, equal items equal numbers: cheaper to compare than texts.
  const codes = new Map<string, number>();
  const encode = (items: readonly string[]): Items => {
    const out = new Int32Array(items.length - prefix);
    for (let k = prefix; k < items.length; k += 1) {
      const item = items[k] as string;
      let code = codes.get(item);
      if (code === undefined) {
        code = codes.size;
        codes.set(item, code);
      }
      out[k - prefix] = code;
    }
    return out;
  };
  const left = encode(a);
  const right = encode(b);
  const rows = left.length + 1;
  const limit = Number.isFinite(maxCells) ? Math.floor(maxCells / rows) - 1 : left.length + right.length;
  const distance = editDistance(left, right, limit);
  if (distance < 0) return false;
  visitPrefix();
  const shift: WalkVisitor = (step, i, j) => visit(step, i + prefix, j + prefix);
  new BandedWalk(left, right, shift, blockCells, distance).run();
  return true;
}
