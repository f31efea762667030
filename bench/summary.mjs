// Reads the output of every benchmark and prints one table: each figure beside its budget,
// marked within or over. Usage: node bench/summary.mjs <log file>
import { readFileSync } from 'node:fs';

const rows = readFileSync(process.argv[2], 'utf8')
  .split('\n')
  .filter((line) => line.startsWith('@budget '))
  .map((line) => JSON.parse(line.slice('@budget '.length)));

const figure = (value, unit) => (unit === 'ms' ? `${value.toFixed(1)} ms` : `${value.toFixed(2)}${unit}`);
const table = rows.map((row) => {
  // A figure printed beside the budgeted ones for comparison has no budget of its own.
  const unbudgeted = row.max === undefined && row.min === undefined;
  const within = unbudgeted || (row.max !== undefined ? row.value <= row.max : row.value >= row.min);
  const budget = unbudgeted
    ? '—'
    : row.max !== undefined
      ? `≤ ${figure(row.max, row.unit)}`
      : `≥ ${figure(row.min, row.unit)}`;
  return [
    row.what,
    `${figure(row.value, row.unit)} (${figure(row.low, row.unit)}–${figure(row.high, row.unit)})`,
    budget,
    unbudgeted ? 'figure' : within ? 'within' : 'OVER',
  ];
});
const head = ['what', 'median (spread)', 'budget', ''];
const widths = head.map((_, i) => Math.max(head[i].length, ...table.map((cells) => cells[i].length)));
const line = (cells) =>
  cells
    .map((cell, i) => cell.padEnd(widths[i]))
    .join('   ')
    .trimEnd();
console.log(`\n${line(head)}`);
for (const cells of table) console.log(line(cells));
const over = table.filter((cells) => cells[3] === 'OVER').length;
const figures = table.filter((cells) => cells[3] === 'figure').length;
console.log(
  `\n${table.length} figures, ${table.length - over - figures} within budget, ${over} over${figures > 0 ? `, ${figures} without a budget` : ''}`,
);
