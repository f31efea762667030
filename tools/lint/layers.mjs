// The page's layer order as an ESLint rule: every relative import in client/
// is resolved to the folder it lands in and checked against the table below,
// so a wrong import fails the lint instead of waiting for a review.
import { existsSync } from 'node:fs';
import { basename, dirname, relative, resolve, sep } from 'node:path';

const clientRoot = resolve(import.meta.dirname, '../../client');

// Subsystems that keep their own records: a store or repository and, beside it,
// the screens that show them. Listed ahead of the code so that new folders land
// inside the rules.
export const STORE_FOLDERS = [
  'workspaces',
  'settings',
  'tasks',
  'projects',
  'calendar',
  'planning',
  'reminders',
  'notes',
  'meetings',
  'brainstorms',
];

// Store folders that build on one another, lowest first: a folder imports none
// listed after it. The task editor picks projects, the calendar shows tasks and
// planning lays tasks out on the calendar.
export const STORE_ORDER = ['projects', 'tasks', 'calendar', 'planning'];

// What the sync layer exposes to screens; the rest of client/sync talks to the network.
export const SYNC_FOR_SCREENS = ['sync/status'];

const base = ['host', 'data', 'changelog', 'i18n'];

// Folder -> the folders its code may import, by kind of file. A store folder's
// repository side (its .ts modules) sits below sync; its screen side (.tsx
// files and use* hooks) above it.
const repositorySide = [...base, ...STORE_FOLDERS];
export const LAYERS = {
  host: { repository: [] },
  data: { repository: ['host'] },
  i18n: { repository: ['data'] },
  ui: { repository: ['i18n'], screen: ['i18n'] },
  changelog: { repository: ['host', 'data'] },
  ...Object.fromEntries(
    STORE_FOLDERS.map((folder) => [
      folder,
      { repository: repositorySide, screen: [...repositorySide, 'ui', 'auth', ...SYNC_FOR_SCREENS] },
    ]),
  ),
  sync: { repository: [...repositorySide, 'auth', 'sync'] },
  auth: { repository: [...repositorySide, 'sync'], screen: [...repositorySide, 'ui', 'sync'] },
};

function isTestFile(file) {
  return /\.test\.tsx?$/.test(file);
}

function isScreenSide(file) {
  return file.endsWith('.tsx') || /^use[A-Z]/.test(basename(file));
}

// The client-relative module an import names, or null when it leaves client/.
function clientModule(fromFile, specifier) {
  const target = resolve(dirname(fromFile), specifier);
  const rel = relative(clientRoot, target);
  if (rel.startsWith('..') || rel === '') return null;
  return rel.split(sep).join('/');
}

function targetIsScreenSide(module) {
  const path = resolve(clientRoot, module);
  return existsSync(`${path}.tsx`) || existsSync(`${path}/index.tsx`) || /^use[A-Z]/.test(basename(path));
}

function allows(allowed, module) {
  return allowed.some((entry) => module === entry || module.startsWith(`${entry}/`));
}

// The problem with one import, or null when the table allows it.
export function layerProblem(fromFile, specifier) {
  if (!specifier.startsWith('.')) return null;
  const from = relative(clientRoot, fromFile).split(sep);
  if (from[0] === '..' || from.length < 2) return null;
  const module = clientModule(fromFile, specifier);
  if (module === null) return null;
  const fromFolder = from[0];
  const toFolder = module.split('/')[0];
  if (toFolder === 'test-support') {
    return isTestFile(fromFile) || fromFolder === 'test-support' ? null : 'test helpers are for tests only';
  }
  if (isTestFile(fromFile)) return null;
  const layer = LAYERS[fromFolder];
  if (layer === undefined) return null;
  const screen = isScreenSide(fromFile) && layer.screen !== undefined;
  if (toFolder === fromFolder) {
    // A repository stays below its own screens.
    if (!screen && STORE_FOLDERS.includes(fromFolder) && targetIsScreenSide(module)) {
      return `a repository in client/${fromFolder} may not import its screens`;
    }
    return null;
  }
  if (STORE_ORDER.includes(fromFolder) && STORE_ORDER.indexOf(toFolder) > STORE_ORDER.indexOf(fromFolder)) {
    return `client/${fromFolder} sits below client/${toFolder}`;
  }
  const allowed = screen ? layer.screen : layer.repository;
  if (!allows(allowed, module)) {
    if (toFolder === 'sync' && screen) {
      return `screens reach sync only through ${SYNC_FOR_SCREENS.map((m) => `client/${m}`).join(', ')}`;
    }
    return `client/${fromFolder} sits below client/${toFolder}`;
  }
  if (!screen && STORE_FOLDERS.includes(toFolder) && targetIsScreenSide(module)) {
    return `client/${fromFolder} may not import the screens of client/${toFolder}`;
  }
  return null;
}

// SQL text belongs to stores and repositories, never to the shell, the kit or a screen.
const sqlText = /^\s*(SELECT|INSERT INTO|UPDATE|DELETE FROM|CREATE|WITH)\s/;
const sqlMessage = 'SQL lives in the store or repository of its subsystem.';
export const noSqlText = [
  'error',
  { selector: `Literal[value=${sqlText}]`, message: sqlMessage },
  { selector: `TemplateElement[value.raw=${sqlText}]`, message: sqlMessage },
];

/** The files where SQL text must not appear, as a config block. */
export const noSqlConfig = {
  files: ['client/shell/**', 'client/ui/**', 'client/i18n/**', 'client/**/*.tsx'],
  ignores: ['**/*.test.{ts,tsx}'],
  rules: { 'no-restricted-syntax': noSqlText },
};

const rule = {
  meta: {
    type: 'problem',
    docs: { description: 'keeps every import of the page pointing down the layer order in client/README.md' },
    schema: [],
    messages: { layer: "'{{specifier}}': {{problem}} (see client/README.md)" },
  },
  create(context) {
    function check(node) {
      if (!node.source || typeof node.source.value !== 'string') return;
      const problem = layerProblem(context.filename, node.source.value);
      if (problem)
        context.report({ node: node.source, messageId: 'layer', data: { specifier: node.source.value, problem } });
    }
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};

export default { rules: { imports: rule } };
