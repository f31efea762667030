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

// Every store folder in one order, lowest first: a folder imports none listed
// after it, so no two of them can import each other. The task editor picks
// projects, the calendar shows tasks, reminders ring for tasks, planning lays
// tasks out on the calendar; the notes, meetings and brainstorms come last, so
// the tasks and planning reach them only through slots the shell fills.
export const STORE_ORDER = [
  'workspaces',
  'settings',
  'projects',
  'tasks',
  'calendar',
  'reminders',
  'planning',
  'notes',
  'meetings',
  'brainstorms',
];

// The tasks and planning subsystem, and the notes subsystem above it.
export const TASK_SUBSYSTEM = ['tasks', 'projects', 'calendar', 'planning', 'reminders'];
export const NOTE_SUBSYSTEM = ['notes', 'meetings', 'brainstorms'];

// Packages that only the widget kit wraps: the screens use the kit's widgets.
export const KIT_PACKAGES = ['react-aria-components', '@dnd-kit/', '@tanstack/'];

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
      { repository: repositorySide, screen: [...repositorySide, 'ui', ...SYNC_FOR_SCREENS] },
    ]),
  ),
  // Sign-in talks to the sync server's registration; the sync layer knows nothing of sign-in.
  sync: { repository: [...repositorySide, 'sync'] },
  auth: { repository: [...repositorySide, 'sync'], screen: [...repositorySide, 'ui', 'sync'] },
};

// A package import outside the kit that only the kit may make.
function packageProblem(from, specifier) {
  if (from[0] === '..' || from.length < 2 || from[0] === 'ui' || isTestFile(from.join('/'))) return null;
  const kit = KIT_PACKAGES.find((name) => specifier === name || (name.endsWith('/') && specifier.startsWith(name)));
  if (kit === undefined) return null;
  return `${kit.replace(/\/$/, '')} is wrapped by the widget kit: import it from client/ui`;
}

function isTestFile(file) {
  return /\.test\.tsx?$/.test(file);
}

// A store folder may sort its files by role: `model/` holds its repositories
// and rules, `screens/` what the user sees. Elsewhere the kind of file tells.
const ROLE_FOLDERS = { model: false, screens: true };

function roleFromFolder(clientPath) {
  const parts = clientPath.split('/');
  if (parts.length < 3 || !STORE_FOLDERS.includes(parts[0])) return undefined;
  return ROLE_FOLDERS[parts[1]];
}

function isScreenSide(file) {
  const role = roleFromFolder(relative(clientRoot, file).split(sep).join('/'));
  if (role !== undefined) return role;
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
  const role = roleFromFolder(module);
  if (role !== undefined) return role;
  const path = resolve(clientRoot, module);
  return existsSync(`${path}.tsx`) || existsSync(`${path}/index.tsx`) || /^use[A-Z]/.test(basename(path));
}

function allows(allowed, module) {
  return allowed.some((entry) => module === entry || module.startsWith(`${entry}/`));
}

// The problem with one import, or null when the table allows it.
export function layerProblem(fromFile, specifier) {
  const from = relative(clientRoot, fromFile).split(sep);
  if (!specifier.startsWith('.')) return packageProblem(from, specifier);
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
  if (TASK_SUBSYSTEM.includes(fromFolder) && NOTE_SUBSYSTEM.includes(toFolder)) {
    return `client/${fromFolder} never imports client/${toFolder}: the shell hands its sections in through a slot`;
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

// SQL text belongs to stores and repositories, never to the shell, the kit or a
// screen. A string is SQL when it starts with a statement, in any case.
const sqlStatement = new RegExp(
  '^\\s*(' +
    [
      'INSERT\\s+(OR\\s+\\w+\\s+)?INTO\\s',
      'REPLACE\\s+INTO\\s',
      'UPDATE\\s+(OR\\s+\\w+\\s+)?[\\w."]+\\s+SET\\s',
      'DELETE\\s+FROM\\s',
      'SELECT\\s+(\\*|DISTINCT\\s|[\\w.()*"]+\\s*(,|\\bAS\\b|\\bFROM\\b|$))',
      'SELECT\\s*$',
      'WITH\\s+(RECURSIVE\\s+)?\\w+(\\s*\\([^)]*\\))?\\s+AS\\s*\\(',
      'PRAGMA\\s+\\w',
      'CREATE\\s+(TEMP\\s+|TEMPORARY\\s+|UNIQUE\\s+|VIRTUAL\\s+)?(TABLE|INDEX|VIEW|TRIGGER)\\s',
      'DROP\\s+(TABLE|INDEX|VIEW|TRIGGER)\\s',
      'ALTER\\s+TABLE\\s',
    ].join('|') +
    ')',
  'i',
);

export function isSqlText(text) {
  return sqlStatement.test(text);
}

const sqlRule = {
  meta: {
    type: 'problem',
    docs: { description: 'keeps SQL text in the stores and repositories' },
    schema: [],
    messages: { sql: 'SQL lives in the store or repository of its subsystem.' },
  },
  create(context) {
    return {
      Literal(node) {
        if (typeof node.value === 'string' && isSqlText(node.value)) context.report({ node, messageId: 'sql' });
      },
      // A template is read whole, each placeholder as a name.
      TemplateLiteral(node) {
        const text = node.quasis.map((quasi) => quasi.value.cooked ?? quasi.value.raw).join('x');
        if (isSqlText(text)) context.report({ node, messageId: 'sql' });
      },
    };
  },
};

const plugin = { rules: { imports: rule, sql: sqlRule } };

/** The files where SQL text must not appear, as a config block: the shell, the kit, the texts, every screen and hook. */
export const noSqlConfig = {
  files: ['client/shell/**', 'client/ui/**', 'client/i18n/**', 'client/**/*.tsx', 'client/**/use*.ts'],
  ignores: ['**/*.test.{ts,tsx}'],
  plugins: { layers: plugin },
  rules: { 'layers/sql': 'error' },
};

export default plugin;
