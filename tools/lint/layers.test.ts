import { ESLint } from 'eslint';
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
    ['client/tasks/TaskList.tsx', '../sync/apiClient', 'screens reach sync only through client/sync/status'],
    ['client/notes/useNoteList.ts', '../sync/registration', 'screens reach sync only through client/sync/status'],
    ['client/tasks/TaskList.tsx', '../sync/status', null],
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

  it('keeps SQL text out of the shell and out of screens, but not out of repositories', async () => {
    const query = "export const q = 'SELECT id FROM task';\nexport const t = `UPDATE task SET title = ?`;\n";
    expect(await problems('client/shell/startup.ts', query)).toHaveLength(2);
    expect(await problems('client/tasks/TaskList.tsx', query)).toHaveLength(2);
    expect(await problems('client/tasks/taskRepository.ts', query)).toEqual([]);
  });

  it('is switched on for every page file by the project configuration', async () => {
    const eslint = new ESLint();
    for (const file of ['client/tasks/TaskList.tsx', 'client/data/adapter.ts', 'client/shell/Root.tsx']) {
      const config = (await eslint.calculateConfigForFile(file)) as { rules: Record<string, unknown> };
      expect(config.rules['layers/imports']).toEqual([2]);
      expect(config.rules['@typescript-eslint/no-floating-promises']).toEqual([2]);
    }
    const screen = (await eslint.calculateConfigForFile('client/tasks/TaskList.tsx')) as { rules: Record<string, unknown> };
    expect(screen.rules['no-restricted-syntax']).toBeDefined();
  });
});
