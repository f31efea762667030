// A benchmark's figure beside its budget, printed as one machine-readable line that
// scripts/bench.sh gathers into its closing table. Benchmarks print; they never fail.

export interface BudgetRow {
  /** What was measured, as the closing table names it. */
  what: string;
  /** The median figure. */
  value: number;
  /** Its spread over the runs (lowest and highest, or p10 and p90). */
  low: number;
  high: number;
  /** "×" for a ratio to the bare side, "ms" for a time. */
  unit: string;
  /** The figure must stay at or below `max`, or at or above `min`; with neither it is shown for comparison only. */
  max?: number;
  min?: number;
}

export function reportBudget(row: BudgetRow): void {
  console.log(`@budget ${JSON.stringify(row)}`);
}
