// Sums JUnit reports (CTest, vitest) into the one closing line of the test command.
// Usage: node summary.mjs <failed-checks> report.xml...
import { existsSync, readFileSync } from 'node:fs';

const [failedChecks, ...reports] = process.argv.slice(2);
let passed = 0;
let failed = Number(failedChecks) || 0;
let skipped = 0;

for (const file of reports) {
  if (!existsSync(file)) {
    console.log(`summary: ${file} is missing (its suite did not run)`);
    failed += 1;
    continue;
  }
  const xml = readFileSync(file, 'utf8');
  // A testcase is either self-closing or has a body that may hold <failure>, <error> or <skipped>.
  for (const match of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[2] ?? '';
    if (/<(failure|error)\b/.test(body)) failed += 1;
    else if (/<skipped\b/.test(body)) skipped += 1;
    else passed += 1;
  }
}

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
