// The page's layers, lowest first; an import may only point down this list
// (tools/lint/layers.mjs holds the table, client/README.md explains it):
//   host ← data ← changelog ← stores and repositories (workspaces, settings,
//   tasks, projects, notes, …) ← sync and auth ← screens ← shell
// client/ui (the widget kit) and client/i18n know no store.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import layers, { noSqlConfig, ROLE_FOLDER_FILES } from './tools/lint/layers.mjs';

export default tseslint.config(
  { ignores: ['client/dist/**', 'build*/**', 'node_modules/**', 'test-output/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    files: ['**/*.{js,mjs}'],
    extends: [tseslint.configs.disableTypeChecked],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['**/*.{ts,tsx,mts}'],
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
      // A switch over a union names every member, a default included, so a new route or kind fails here.
      '@typescript-eslint/switch-exhaustiveness-check': [
        'error',
        { considerDefaultExhaustiveForUnions: false, requireDefaultForNonUnion: false },
      ],
      'layers/imports': 'error',
      // Props and hook results declare callbacks in method syntax (`t`, `onOpenTask`) and no
      // code relies on `this`; the rule would ask for a rewrite of every interface.
      '@typescript-eslint/unbound-method': 'off',
      // `async` marks a stand-in for a promise-returning interface, so a failure rejects
      // rather than throws, whether or not the body awaits.
      '@typescript-eslint/require-await': 'off',
    },
  },
  {
    files: ['tests/**/*.ts', 'bench/**/*.ts'],
    rules: {
      // WebdriverIO's chainable elements are awaited by design.
      '@typescript-eslint/await-thenable': 'off',
    },
  },
  {
    files: ['**/*.test.{ts,tsx}', 'tests/**/*.ts', 'bench/**/*.ts'],
    rules: {
      // Fixtures read stored JSON payloads and host replies untyped.
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
    },
  },
  {
    // A screen, hook or shell function reads in one sitting: a longer one splits along its seams
    // (a controller hook and its view, a component per section).
    files: ['client/**/*.tsx', 'client/**/use*.ts', 'client/shell/**/*.ts', ...ROLE_FOLDER_FILES.screens],
    ignores: [
      'client/**/*.test.{ts,tsx}',
      ...ROLE_FOLDER_FILES.model,
      // Being split while this rule lands.
      'client/notes/ParagraphEditor.tsx',
    ],
    rules: {
      'max-lines-per-function': ['error', { max: 150, skipBlankLines: true, skipComments: true }],
    },
  },
  noSqlConfig,
);
