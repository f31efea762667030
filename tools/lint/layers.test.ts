import { ESLint, type Linter } from 'eslint';
import tseslint from 'typescript-eslint';
import { describe, expect, it } from 'vitest';
import layers, { noSqlConfig } from './layers.mjs';

// Lints one made-up file with the layer rule and the SQL-text rule, without type information.
async function problems(file: string, code: string): Promise<string[]> {
  const eslint = new ESLint({
    overrideConfigFile: true,
    overrideConfig: [
      {
        files: ['**/*.{ts,tsx}'],
        languageOptions: { parser: tseslint.parser },
        plugins: { layers },
        rules: { 'layers/imports': 'error' },
      },
      noSqlConfig,
    ],
  });
  const [result] = await eslint.lintText(code, { filePath: file });
  return (result?.messages ?? []).map((message) => message.message);
}

describe('the layer order', () => {
  it.each([
    // file, import, the problem it must report (null: allowed)
    ['client/tasks/TaskList.tsx', '../sync/apiClient', 'the screens of client/tasks never import client/sync'],
    ['client/notes/useNoteList.ts', '../sync/registration', 'the screens of client/notes never import client/sync'],
    ['client/tasks/screens/SyncBadge.tsx', '../../sync/syncScheduler', 'the screens of client/tasks never import client/sync'],
    ['client/tasks/TaskList.tsx', './taskRepository', null],
    ['client/tasks/TaskList.tsx', '../workspaces/workspaceStore', null],
    ['client/tasks/TaskList.tsx', '../shell/navigation', 'client/tasks sits below client/shell'],
    ['client/tasks/taskRepository.ts', '../changelog/localWrite', null],
    ['client/projects/projectRepository.ts', '../tasks/taskModel', 'client/projects sits below client/tasks'],
    ['client/tasks/TaskForm.tsx', '../planning/FollowUpSheet', 'client/tasks sits below client/planning'],
    ['client/calendar/calendarItems.ts', '../planning/dayClock', 'client/calendar sits below client/planning'],
    ['client/planning/briefingFacts.ts', '../calendar/calendarItems', null],
    ['client/tasks/TaskForm.tsx', '../projects/ProjectPicker', null],
    ['client/tasks/taskRepository.ts', '../sync/apiClient', 'client/tasks sits below client/sync'],
    ['client/tasks/taskRepository.ts', '../ui', 'client/tasks sits below client/ui'],
    ['client/data/queries.ts', '../host', null],
    ['client/data/queries.ts', '../changelog/localWrite', 'client/data sits below client/changelog'],
    ['client/data/queries.ts', '../workspaces/workspaceStore', 'client/data sits below client/workspaces'],
    ['client/changelog/outbox.ts', '../sync/wire', 'client/changelog sits below client/sync'],
    ['client/ui/TaskRow.tsx', '../workspaces/workspaceStore', 'client/ui sits below client/workspaces'],
    ['client/sync/push.ts', '../changelog/localWrite', null],
    ['client/sync/push.ts', '../shell/Root', 'client/sync sits below client/shell'],
    ['client/sync/push.ts', '../settings/settingsStore', null],
    ['client/shell/Root.tsx', '../sync/apiClient', null],
    ['client/shell/Root.tsx', '../test-support/bridge', 'test helpers are for tests only'],
    ['client/shell/Root.test.tsx', '../test-support/bridge', null],
    ['client/data/migrations.test.ts', '../sync/apiClient', null],
    ['client/workspaces/workspaceStore.ts', '../shell/settingsPanel', 'client/workspaces sits below client/shell'],
    // A store folder sorted by role: the folder says which side a file is on.
    ['client/tasks/screens/TaskForm.tsx', '../model/taskRepository', null],
    ['client/tasks/screens/useTaskListLoad.ts', '../../ui/Button', null],
    ['client/tasks/model/taskRepository.ts', '../screens/TaskForm', 'a repository in client/tasks may not import its screens'],
    ['client/tasks/model/taskSave.ts', '../screens/TaskRow', 'a repository in client/tasks may not import its screens'],
    ['client/tasks/model/taskRepository.ts', '../../ui/Button', 'client/tasks sits below client/ui'],
    ['client/planning/briefingFacts.ts', '../tasks/screens/TaskRow', 'client/planning may not import the screens of client/tasks'],
    ['client/planning/briefingFacts.ts', '../tasks/model/taskModel', null],
    // What every screen shares sits above the repositories and below the screens.
    ['client/tasks/screens/TaskGrid.tsx', '../../screens/screenEnvironment', null],
    ['client/projects/ProjectForm.tsx', '../screens/loadState', null],
    ['client/auth/SignInButton.tsx', '../screens/loadState', null],
    ['client/shell/Root.tsx', '../screens/screenEnvironment', null],
    ['client/screens/screenEnvironment.tsx', '../tasks/model/taskModel', 'client/screens sits below client/tasks'],
    ['client/screens/screenEnvironment.tsx', '../workspaces/workspaceStore', null],
    ['client/screens/loadState.tsx', '../ui/Button', null],
    ['client/screens/loadState.tsx', '../tasks/screens/TaskRow', 'client/screens sits below client/tasks'],
    ['client/screens/useScreen.ts', '../planning/useBoardController', 'client/screens sits below client/planning'],
    ['client/screens/loadState.tsx', '../sync/syncScheduler', 'client/screens sits below client/sync'],
    ['client/screens/loadState.tsx', '../shell/navigation', 'client/screens sits below client/shell'],
    ['client/tasks/model/taskSave.ts', '../../screens/loadState', 'client/tasks sits below client/screens'],
    ['client/workspaces/workspaceStore.ts', '../screens/screenEnvironment', 'client/workspaces sits below client/screens'],
    // Every store folder has its place, so no two can import each other.
    ['client/notes/noteRepository.ts', '../tasks/taskModel', null],
    ['client/tasks/taskRepository.ts', '../notes/noteRepository', 'client/tasks never imports client/notes'],
    ['client/settings/settingsStore.ts', '../reminders/reminderRepository', 'client/settings sits below client/reminders'],
    ['client/reminders/reminderRepository.ts', '../settings/settingsStore', null],
    ['client/meetings/meetingRepository.ts', '../brainstorms/brainstormRepository', 'client/meetings sits below client/brainstorms'],
    ['client/workspaces/workspaceStore.ts', '../projects/projectModel', 'client/workspaces sits below client/projects'],
    // The tasks and planning never reach the notes, meetings or brainstorms.
    ['client/planning/TodayPane.tsx', '../meetings/useOpenActionItems', 'client/planning never imports client/meetings'],
    ['client/calendar/CalendarScreens.tsx', '../brainstorms/BrainstormScreen', 'client/calendar never imports client/brainstorms'],
    ['client/reminders/useReminders.ts', '../notes/noteRepository', 'client/reminders never imports client/notes'],
    ['client/brainstorms/BrainstormScreen.tsx', '../tasks/taskModel', null],
    // Sign-in sits above sync, and the stores know neither.
    ['client/auth/signIn.ts', '../sync/registration', null],
    ['client/sync/push.ts', '../auth/signIn', 'client/sync sits below client/auth'],
    ['client/tasks/TaskList.tsx', '../auth/SignInButton', 'client/tasks sits below client/auth'],
    // The kit's packages are the kit's.
    ['client/planning/CardActionsMenu.tsx', 'react-aria-components', 'react-aria-components is wrapped by the widget kit'],
    ['client/notes/useNoteList.ts', '@dnd-kit/core', '@dnd-kit is wrapped by the widget kit'],
    ['client/calendar/WeekView.tsx', '@tanstack/react-virtual', '@tanstack is wrapped by the widget kit'],
    ['client/ui/Menu.tsx', 'react-aria-components', null],
    ['client/ui/SortableLane.tsx', '@dnd-kit/sortable', null],
    ['client/planning/Board.test.tsx', 'react-aria-components', null],
    ['client/tasks/TaskList.tsx', 'react', null],
    ['client/tasks/screens/TaskForm.tsx', 'react-aria', 'react-aria is wrapped by the widget kit'],
    ['client/notes/NoteEditor.tsx', 'react-stately', 'react-stately is wrapped by the widget kit'],
    ['client/planning/useBoardDrag.ts', '@react-aria/dnd', '@react-aria is wrapped by the widget kit'],
    ['client/shell/Root.tsx', '@react-stately/overlays', '@react-stately is wrapped by the widget kit'],
    ['client/ui/Menu.tsx', '@react-aria/focus', null],
    // A folder the table does not place imports nothing, not even a package, until it is placed.
    ['client/reports/reportRepository.ts', '../data/adapter', 'client/reports has no place in the layer table'],
    ['client/reports/ReportScreen.tsx', 'react', 'client/reports has no place in the layer table'],
    ['client/reports/ReportScreen.test.tsx', '../test-support/bridge', 'client/reports has no place in the layer table'],
    ['client/styles/stylesheet.test.ts', '../shell/layout', null],
    ['client/main.tsx', './shell/Root', null],
    // So does a file straight in client/, the entry point aside.
    ['client/helpers.ts', './data/adapter', 'client/helpers.ts stands outside every folder'],
    ['client/App.tsx', 'react', 'client/App.tsx stands outside every folder'],
  ])('%s importing %s', async (file, specifier, problem) => {
    const found = await problems(file, `import { x } from '${specifier}';\nexport const y = x;\n`);
    if (problem === null) expect(found).toEqual([]);
    else expect(found).toEqual([expect.stringContaining(problem)]);
  });

  it('checks re-exports and dynamic imports as well', async () => {
    const found = await problems(
      'client/data/index.ts',
      "export * from '../changelog/localWrite';\nexport const later = () => import('../sync/apiClient');\n",
    );
    expect(found).toHaveLength(2);
  });

  it('keeps SQL text out of the shell, screens and hooks, but not out of repositories', async () => {
    const query = "export const q = 'SELECT id FROM task';\nexport const t = `UPDATE task SET title = ?`;\n";
    expect(await problems('client/shell/startup.ts', query)).toHaveLength(2);
    expect(await problems('client/tasks/TaskList.tsx', query)).toHaveLength(2);
    expect(await problems('client/tasks/useTaskList.ts', query)).toHaveLength(2);
    expect(await problems('client/tasks/taskRepository.ts', query)).toEqual([]);
    // In a store folder sorted by role the folder names the side, whatever the file's kind or name.
    expect(await problems('client/tasks/screens/boardColumns.ts', query)).toHaveLength(2);
    expect(await problems('client/tasks/model/userFilters.ts', query)).toEqual([]);
  });

  it.each([
    ['INSERT INTO task (id) VALUES (?)', true],
    ['INSERT OR IGNORE INTO task (id) VALUES (?)', true],
    ['insert or replace into task (id) values (?)', true],
    ['REPLACE INTO setting (key, value) VALUES (?, ?)', true],
    ['update task set title = ? where id = ?', true],
    ['\n  DELETE FROM task WHERE id = ?', true],
    ['select count(*) AS n from task', true],
    ['SELECT * FROM task', true],
    ['Select id, title FROM task', true],
    // A first column that is an expression.
    ['SELECT 1 FROM task WHERE id = ?', true],
    ['SELECT x + 1 AS next FROM task', true],
    ['SELECT ? AS id', true],
    ["SELECT 'a' || title FROM task", true],
    ['SELECT -1', true],
    ['SELECT COUNT(*) > 0 AS found FROM task', true],
    ['SELECT EXISTS (SELECT 1 FROM task)', true],
    ['SELECT (SELECT MAX(order_key) FROM task)', true],
    ['SELECT CASE WHEN due IS NULL THEN 1 ELSE 0 END AS k FROM task', true],
    ['SELECT title IS NOT NULL AS named FROM task', true],
    ['SELECT DISTINCT t.workspace_id FROM task t', true],
    ['SELECT t.* FROM task t', true],
    // Read by its FROM: aliases without AS, comments in the column list.
    ['SELECT count(*) n FROM task', true],
    ['SELECT t.id tid FROM task t', true],
    ['SELECT /* all */ id FROM task', true],
    ['SELECT id -- the key\n, title FROM task', true],
    ['SELECT id tid, title label FROM task WHERE id = ?', true],
    ['SELECT v.value ->> 0 n FROM json_each(?) v', true],
    ['select x.a a from (select 1 a) x', true],
    ['SELECT t.id tid FROM main.task AS t LEFT JOIN project p ON p.id = t.project_id', true],
    // Comments and an EXPLAIN in front hide no statement.
    ['-- the open tasks\nSELECT id FROM task', true],
    ['/* the open tasks */ DELETE FROM task WHERE id = ?', true],
    ['  /* one */ -- two\n  UPDATE task SET title = ?', true],
    ['-- a header\n/* and a block */\nWITH r AS (SELECT 1) SELECT * FROM r', true],
    ['EXPLAIN QUERY PLAN SELECT id FROM task', true],
    ['WITH recent AS (SELECT id FROM task) SELECT id FROM recent', true],
    ['WITH RECURSIVE n(i) AS (SELECT 1) SELECT i FROM n', true],
    ['with a as materialized (select 1) select * from a', true],
    ['WITH a AS NOT MATERIALIZED (SELECT 1) SELECT * FROM a', true],
    ['VALUES (1, 2)', true],
    ['BEGIN IMMEDIATE', true],
    ['COMMIT;', true],
    ['ROLLBACK TO SAVEPOINT s', true],
    ['SAVEPOINT before_move', true],
    ['ATTACH DATABASE ? AS other', true],
    ['PRAGMA foreign_keys = ON', true],
    ['pragma user_version', true],
    ['CREATE TABLE t (id TEXT)', true],
    ['create index if not exists i on t (id)', true],
    ['DROP TABLE t', true],
    ['ALTER TABLE task ADD COLUMN x TEXT', true],
    // The screens' own words that start like a statement are not SQL.
    ['Select a project', false],
    ['Update available', false],
    ['Delete this task?', false],
    ['With love', false],
    ['Create task', false],
    ['Drop files here', false],
    ['Replace the title', false],
    ['Select all', false],
    ['Select 3 tasks', false],
    ['Select an item (optional)', false],
    ['Select the text, then press Enter.', false],
    ['Select…', false],
    ['Values', false],
    ['Begin the day', false],
    ["Commit today's plan", false],
    ['-- none --', false],
    ['Explain this', false],
    ['Select all from today', false],
    ['Select a time from the list.', false],
    ['Select the tasks you moved from today', false],
  ])('%s is SQL: %s', async (text, sql) => {
    const found = await problems('client/tasks/TaskList.tsx', `export const q = ${JSON.stringify(text)};\n`);
    expect(found).toHaveLength(sql ? 1 : 0);
  });

  it.each([
    'export const q = `SELECT ${cols} FROM task WHERE id IN (${cols})`;',
    'export const q = `SELECT 1 FROM ${cols} WHERE id = ?`;',
    'export const q = `SELECT ${cols} + 1 AS next FROM task`;',
    'export const q = `-- the open ones\n  SELECT ${cols} FROM task`;',
  ])('reads a template whole, its placeholders as names: %s', async (line) => {
    expect(await problems('client/ui/Table.tsx', `const cols = "id";\n${line}\n`)).toHaveLength(1);
  });

  it('has a switch over a union name every member, a default standing for none of them', async () => {
    const project = (await new ESLint().calculateConfigForFile('client/shell/navigation.ts')) as {
      rules: Record<string, Linter.RuleEntry>;
    };
    const eslint = new ESLint({
      overrideConfigFile: true,
      overrideConfig: [
        {
          files: ['**/*.ts'],
          languageOptions: {
            parser: tseslint.parser,
            parserOptions: {
              projectService: { allowDefaultProject: ['switchCase.ts'] },
              tsconfigRootDir: import.meta.dirname,
            },
          },
          plugins: { '@typescript-eslint': tseslint.plugin },
          rules: {
            '@typescript-eslint/switch-exhaustiveness-check': project.rules['@typescript-eslint/switch-exhaustiveness-check'],
          },
        },
      ],
    });
    const code = (cases: string) =>
      `type Kind = 'a' | 'b' | 'c';\nexport function f(kind: Kind): number {\n  switch (kind) {\n${cases}\n  }\n}\n`;
    const lint = async (cases: string) =>
      ((await eslint.lintText(code(cases), { filePath: 'tools/lint/switchCase.ts' }))[0]?.messages ?? []).map((message) => message.message);
    expect(await lint("    case 'a':\n      return 1;\n    default:\n      return 0;")).toEqual([
      expect.stringContaining('Cases not matched: "b" | "c"'),
    ]);
    expect(await lint("    case 'a':\n      return 1;\n    case 'b':\n    case 'c':\n      return 0;")).toEqual([]);
  });

  it('is switched on for every page file by the project configuration', async () => {
    const eslint = new ESLint();
    for (const file of ['client/tasks/TaskList.tsx', 'client/data/adapter.ts', 'client/shell/Root.tsx']) {
      const config = (await eslint.calculateConfigForFile(file)) as { rules: Record<string, unknown> };
      expect(config.rules['layers/imports']).toEqual([2]);
      expect(config.rules['@typescript-eslint/no-floating-promises']).toEqual([2]);
    }
    for (const file of ['client/tasks/TaskList.tsx', 'client/notes/useNoteList.ts', 'client/shell/startup.ts']) {
      const config = (await eslint.calculateConfigForFile(file)) as { rules: Record<string, unknown> };
      expect(config.rules['layers/sql']).toEqual([2]);
    }
    const repository = (await eslint.calculateConfigForFile('client/tasks/taskRepository.ts')) as {
      rules: Record<string, unknown>;
    };
    expect(repository.rules['layers/sql']).toBeUndefined();
    // A store folder sorted by role: the folder names the side for the SQL fence and the length of a function.
    const rules = async (file: string) =>
      ((await eslint.calculateConfigForFile(file)) as { rules: Record<string, unknown[] | undefined> }).rules;
    const screen = await rules('client/tasks/screens/boardColumns.ts');
    expect(screen['layers/sql']).toEqual([2]);
    expect(screen['max-lines-per-function']?.[0]).toBe(2);
    const model = await rules('client/tasks/model/userFilters.ts');
    expect(model['layers/sql']).toBeUndefined();
    expect(model['max-lines-per-function']).toBeUndefined();
  });
});
