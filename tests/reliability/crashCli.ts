// The long crash run: node --import tsx tests/reliability/crashCli.ts [KILLS] [DATABASES]
import { runCrashTest, summaryLine } from './crashRun';

const kills = Number(process.argv[2] ?? 200);
const databases = Number(process.argv[3] ?? 4);
const figures = await runCrashTest(kills, databases, Date.now() % 100_000);
console.log(summaryLine(figures));
for (const problem of figures.problems.slice(0, 20)) console.log(`  ${problem}`);
process.exit(figures.problems.length === 0 ? 0 : 1);
