// Seeds a folder laid out as the program's XDG folders (data/ holding its data folder) with many
// tasks written in bulk after the real migrations, for the start-up benchmark's existing database.
//   npx tsx bench/seed.ts <folder> [tasks]
import { SqliteCommandAdapter } from '../client/data/adapter';
import { BridgeHost } from '../client/test-support/bridge';
import { seedTasksInBulk } from '../tests/e2e/seedTasks';

const [folder, count = '10000'] = process.argv.slice(2);
if (folder === undefined) throw new Error('usage: bench/seed.ts <folder> [tasks]');
const tasks = Number(count);
const host = new BridgeHost(`${folder}/data/com.quorvane.desktop`);
const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
const start = performance.now();
await seedTasksInBulk(adapter, {
  tasks,
  projects: 50,
  statuses: ['backlog', 'backlog', 'backlog', 'todo', 'todo', 'in_progress', 'done', 'blocked', 'follow_up'],
  stepsEvery: 4,
  steps: 4,
});
await host.close({ keepData: true });
console.log(`seeded ${tasks} tasks in ${folder} in ${((performance.now() - start) / 1000).toFixed(1)} s`);
