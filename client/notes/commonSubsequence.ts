// The longest-common-subsequence table both note comparisons walk.

export interface SubsequenceTable {
  /** The length of the longest common subsequence of a[i..] and b[j..]. */
  at(i: number, j: number): number;
}

/** Filled from the ends with exact equality; one flat array of (m+1)(n+1) cells. */
export function subsequenceTable(a: readonly string[], b: readonly string[]): SubsequenceTable {
  const m = a.length;
  const n = b.length;
  const width = n + 1;
  // The subsequence is never longer than the shorter side, so most tables take 16-bit cells.
  const cells = Math.min(m, n) < 0xffff ? new Uint16Array((m + 1) * width) : new Uint32Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i -= 1) {
    for (let j = n - 1; j >= 0; j -= 1) {
      const k = i * width + j;
      cells[k] =
        a[i] === b[j] ? (cells[k + width + 1] as number) + 1 : Math.max(cells[k + width] as number, cells[k + 1] as number);
    }
  }
  return { at: (i, j) => (i > m || j > n ? 0 : (cells[i * width + j] as number)) };
}
