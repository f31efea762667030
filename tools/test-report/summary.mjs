// Sums JUnit reports (CTest, vitest) into the one closing line of the test command, after the
// figures that suites left in test-output/figures (what a crash or fuzz run tried).
// Usage: node summary.mjs <failed-checks> report.xml...
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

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

const figuresDir = 'test-output/figures';
if (existsSync(figuresDir)) {
  const files = readdirSync(figuresDir)
    .filter((name) => name.endsWith('.txt'))
    .sort();
  if (files.length > 0) console.log('figures:');
  for (const name of files) console.log(`  ${readFileSync(join(figuresDir, name), 'utf8').trim()}`);
}

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
