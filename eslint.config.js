// The page's layers, lowest first; an import may only point down this list
// (tools/lint/layers.mjs holds the table, client/README.md explains it):
//   host ← data ← changelog ← stores and repositories (workspaces, settings,
//   tasks, projects, notes, …) ← sync and auth ← screens ← shell
// client/ui (the widget kit) and client/i18n know no store.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import layers, { noSqlConfig } from './tools/lint/layers.mjs';

export default tseslint.config(
  { ignores: ['client/dist/**', 'build*/**', 'node_modules/**', 'test-output/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { files: ['**/*.{js,mjs}'], languageOptions: { globals: globals.node } },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks, layers },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // An unawaited write is a lost write.
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      'layers/imports': 'error',
    },
  },
  noSqlConfig,
);
