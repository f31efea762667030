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
// A name ending in `/` stands for every package of that scope.
export const KIT_PACKAGES = [
  'react-aria-components',
  'react-aria',
  'react-stately',
  '@react-aria/',
  '@react-stately/',
  '@dnd-kit/',
  '@tanstack/',
];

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
    STORE_FOLDERS.map((folder) => [folder, { repository: repositorySide, screen: [...repositorySide, 'ui', 'screens'] }]),
  ),
  // What every screen shares with the shell: the screen environment and the load states. It sits
  // above the stores' repositories and below their screens, so its files import as a repository
  // does: no store's screens.
  screens: { repository: ['data', 'i18n', 'ui', 'workspaces'] },
  // Sign-in talks to the sync server's registration; the sync layer knows nothing of sign-in.
  sync: { repository: [...repositorySide, 'sync'] },
  auth: { repository: [...repositorySide, 'sync'], screen: [...repositorySide, 'ui', 'sync', 'screens'] },
  // The style sheets; only their tests hold code.
  styles: { repository: [] },
  // The root and the frame around the screens sit on top of every layer.
  shell: { top: true },
  // The test helpers wire any layer together; only tests import them.
  'test-support': { top: true },
};

// A package import outside the kit that only the kit may make.
function packageProblem(from, specifier) {
  if (from[0] === 'ui' || isTestFile(from.join('/'))) return null;
  const kit = KIT_PACKAGES.find((name) =>
    name.endsWith('/') ? specifier.startsWith(name) : specifier === name || specifier.startsWith(`${name}/`),
  );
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

// The one file straight in client/: it mounts the shell.
const kEntryPoint = 'main.tsx';

// The problem with one import, or null when the table allows it.
export function layerProblem(fromFile, specifier) {
  const from = relative(clientRoot, fromFile).split(sep);
  if (from[0] === '..' || from[0] === '') return null;
  // The entry point alone stands beside the folders; any other file there would sit outside the layers.
  if (from.length === 1) {
    return from[0] === kEntryPoint ? null : `client/${from[0]} stands outside every folder: only client/${kEntryPoint} may`;
  }
  // A folder the table does not place may import nothing: a new folder is placed first.
  const layer = LAYERS[from[0]];
  if (layer === undefined) return `client/${from[0]} has no place in the layer table of tools/lint/layers.mjs`;
  if (!specifier.startsWith('.')) return packageProblem(from, specifier);
  const module = clientModule(fromFile, specifier);
  if (module === null) return null;
  const fromFolder = from[0];
  const toFolder = module.split('/')[0];
  if (toFolder === 'test-support') {
    return isTestFile(fromFile) || fromFolder === 'test-support' ? null : 'test helpers are for tests only';
  }
  if (isTestFile(fromFile)) return null;
  if (layer.top) return null;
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
      return `the screens of client/${fromFolder} never import client/sync: what a user sees of sync is the shell's`;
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
// screen. A string is SQL when, after any leading comments, it starts with a
// statement, in any case. Most kinds tell by their first words; a SELECT by a
// first result column that reads as an expression, so that a screen's "Select
// a project" stays prose.
const statementHead = new RegExp(
  '^(' +
    [
      'INSERT\\s+(OR\\s+\\w+\\s+)?INTO\\s',
      'REPLACE\\s+INTO\\s',
      'UPDATE\\s+(OR\\s+\\w+\\s+)?[\\w."]+\\s+SET\\s',
      'DELETE\\s+FROM\\s',
      'WITH\\s+(RECURSIVE\\s+)?[\\w"]+(\\s*\\([^)]*\\))?\\s+AS\\s+((NOT\\s+)?MATERIALIZED\\s+)?\\(',
      'VALUES\\s*\\(',
      'PRAGMA\\s+\\w',
      'CREATE\\s+(TEMP\\s+|TEMPORARY\\s+|UNIQUE\\s+|VIRTUAL\\s+)?(TABLE|INDEX|VIEW|TRIGGER)\\s',
      'DROP\\s+(TABLE|INDEX|VIEW|TRIGGER)\\s',
      'ALTER\\s+TABLE\\s',
      'BEGIN\\s+(DEFERRED|IMMEDIATE|EXCLUSIVE|TRANSACTION)\\b',
      '(BEGIN|COMMIT|END|ROLLBACK)(\\s+TRANSACTION)?\\s*;',
      '(COMMIT|END|ROLLBACK)\\s+TRANSACTION\\b',
      'ROLLBACK\\s+(TRANSACTION\\s+)?TO\\s+SAVEPOINT\\s',
      '(SAVEPOINT|RELEASE\\s+SAVEPOINT)\\s+\\w+\\s*(;|$)',
      '(ATTACH|DETACH)\\s+DATABASE\\s',
      '(VACUUM|ANALYZE|REINDEX)\\s*(;|$)',
    ].join('|') +
    ')',
  'i',
);

// Leading white space, `-- line` and `/* block */` comments, and an EXPLAIN in front.
const statementLead = /^(\s+|--[^\n]*(\n|$)|\/\*[\s\S]*?(\*\/|$)|EXPLAIN\s+(QUERY\s+PLAN\s+)?)/i;

function statementText(text) {
  let rest = text;
  for (let lead = statementLead.exec(rest); lead !== null && lead[0] !== ''; lead = statementLead.exec(rest)) {
    rest = rest.slice(lead[0].length);
  }
  return rest;
}

// The words of an SQL text: numbers, strings, parameters, quoted and plain names, operators;
// white space and comments stand between them.
const sqlToken =
  /(?:\s|--[^\n]*|\/\*[\s\S]*?\*\/)*(\d+(\.\d*)?(e[-+]?\d+)?|\.\d+|'([^']|'')*'|"([^"]|"")*"|`[^`]*`|\[[^\]]*\]|\?\d*|[:@$]\w+|[A-Za-z_]\w*|->>|->|\|\||<<|>>|<=|>=|==|!=|<>|[-+*/%&|<>=~(),.;])/y;

function sqlTokens(text) {
  const tokens = [];
  let end = 0;
  sqlToken.lastIndex = 0;
  for (let match = sqlToken.exec(text); match !== null; match = sqlToken.exec(text)) {
    tokens.push(match[1]);
    end = sqlToken.lastIndex;
  }
  // What the tokens do not cover (prose punctuation, say) stands as one word no column ends at.
  if (text.slice(end).trim() !== '') tokens.push('\0');
  return tokens;
}

const kBinaryOperators = new Set('|| -> ->> * / % + - << >> & | < <= > >= = == != <>'.split(' '));
const kWordOperators = new Set(['AND', 'OR', 'IS', 'IN', 'LIKE', 'GLOB', 'REGEXP', 'MATCH', 'BETWEEN']);
// Words that end a result column: what may follow the first one.
const kColumnEnds = new Set([
  'FROM',
  'WHERE',
  'GROUP',
  'ORDER',
  'LIMIT',
  'UNION',
  'EXCEPT',
  'INTERSECT',
  'WINDOW',
  'HAVING',
]);
// Key words that cannot stand as a name in an expression.
const kReserved = new Set([
  ...kColumnEnds,
  ...kWordOperators,
  'SELECT',
  'AS',
  'ALL',
  'DISTINCT',
  'NOT',
  'ON',
  'THEN',
  'WHEN',
  'ELSE',
  'END',
]);

// The index after the group that opens at tokens[at], at its closing parenthesis.
function skipGroup(tokens, at) {
  let depth = 0;
  for (let j = at; j < tokens.length; j++) {
    if (tokens[j] === '(') depth++;
    else if (tokens[j] === ')' && --depth === 0) return j + 1;
  }
  return tokens.length;
}

// Reads one expression from tokens[at]; returns the index after it, or -1.
function readExpression(tokens, at) {
  let i = at;
  const word = (index) => (tokens[index] ?? '').toUpperCase();
  for (;;) {
    while (['-', '+', '~', 'NOT'].includes(word(i))) i++;
    const token = tokens[i];
    if (token === undefined) return -1;
    const upper = word(i);
    if (token === '(') i = skipGroup(tokens, i);
    else if (upper === 'CASE') {
      let depth = 0;
      for (; i < tokens.length; i++) {
        if (word(i) === 'CASE') depth++;
        else if (word(i) === 'END' && --depth === 0) break;
      }
      if (i >= tokens.length) return -1;
      i++;
    } else if (/^[\d.'"`[?:@$]/.test(token) && token !== '.') i++;
    else if (/^[A-Za-z_]/.test(token) && !kReserved.has(upper)) {
      i++;
      while (tokens[i] === '.' && /^[A-Za-z_"`[*]/.test(tokens[i + 1] ?? '')) i += 2;
      if (tokens[i] === '(') i = skipGroup(tokens, i);
    } else return -1;
    // A suffix, then an operator leads to the next operand.
    if (['ISNULL', 'NOTNULL'].includes(word(i))) i++;
    if (word(i) === 'NOT' && word(i + 1) === 'NULL') i += 2;
    if (word(i) === 'COLLATE') i += 2;
    if (word(i) === 'IS') {
      i += word(i + 1) === 'NOT' ? 2 : 1;
      if (word(i) === 'DISTINCT' && word(i + 1) === 'FROM') i += 2;
      continue;
    }
    if (word(i) === 'NOT' && kWordOperators.has(word(i + 1))) i++;
    if (kBinaryOperators.has(tokens[i] ?? '') || kWordOperators.has(word(i))) {
      i++;
      if (word(i - 1) === 'IN' && tokens[i] !== '(') return /^[A-Za-z_"]/.test(tokens[i] ?? '') ? i + 1 : -1;
      continue;
    }
    return i;
  }
}

// Words that may follow a table of a FROM clause.
const kTableEnds = new Set([
  ...kColumnEnds,
  'JOIN',
  'LEFT',
  'RIGHT',
  'FULL',
  'INNER',
  'CROSS',
  'NATURAL',
  'ON',
  'USING',
  'INDEXED',
  'NOT',
]);

const isName = (token) =>
  /^["`[]/.test(token ?? '') || (/^[A-Za-z_]/.test(token ?? '') && !kTableEnds.has(token.toUpperCase()));

// Reads a name the column or table before it goes by, with or without AS; returns the index after it.
function readAlias(tokens, at) {
  if ((tokens[at] ?? '').toUpperCase() === 'AS') return isName(tokens[at + 1]) ? at + 2 : -1;
  return isName(tokens[at]) && !kReserved.has(tokens[at].toUpperCase()) ? at + 1 : at;
}

// Whether tokens[at] starts the table of a FROM clause, its alias and what may follow them.
function readsAsFrom(tokens, at) {
  let i = at;
  const word = (index) => (tokens[index] ?? '').toUpperCase();
  if (tokens[i] === '(' && ['SELECT', 'WITH', 'VALUES'].includes(word(i + 1))) i = skipGroup(tokens, i);
  else if (isName(tokens[i]) && !kReserved.has(word(i))) {
    i++;
    while (tokens[i] === '.' && isName(tokens[i + 1])) i += 2;
    // A table-valued function: json_each(?).
    if (tokens[i] === '(') i = skipGroup(tokens, i);
  } else return false;
  i = readAlias(tokens, i);
  if (i < 0) return false;
  const next = tokens[i];
  return next === undefined || [',', ';', ')'].includes(next) || kTableEnds.has(next.toUpperCase());
}

// A SELECT whose first result column is `*` or an expression ended as a column ends, or whose
// result columns, each with or without its alias, lead to a FROM clause.
function isSelect(text) {
  const head = /^SELECT\b/i.exec(text);
  if (head === null) return false;
  const tokens = sqlTokens(text.slice(head[0].length));
  if (tokens.length === 0) return true;
  const start = ['DISTINCT', 'ALL'].includes(tokens[0].toUpperCase()) ? 1 : 0;
  let i = start;
  if (tokens[i] === '*') i++;
  else {
    i = readExpression(tokens, i);
    if (i < 0) return false;
    if ((tokens[i] ?? '').toUpperCase() === 'AS') i += 2;
  }
  const next = tokens[i];
  if (next === undefined || next === ',' || next === ';' || kColumnEnds.has(next.toUpperCase())) return true;
  // Read by its FROM: `SELECT count(*) n FROM task`, `SELECT t.id tid FROM task t`.
  for (i = start; ; i++) {
    i = tokens[i] === '*' ? i + 1 : readExpression(tokens, i);
    if (i < 0) return false;
    i = readAlias(tokens, i);
    if (i < 0) return false;
    if (tokens[i] !== ',') break;
  }
  return (tokens[i] ?? '').toUpperCase() === 'FROM' && readsAsFrom(tokens, i + 1);
}

export function isSqlText(text) {
  const statement = statementText(text);
  return statementHead.test(statement) || isSelect(statement);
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

/**
 * The two sides of a store folder sorted by role, as file patterns: there the folder, not the
 * kind of file, names the side, for the SQL fence and the length of a function as for imports.
 */
export const ROLE_FOLDER_FILES = Object.fromEntries(
  Object.keys(ROLE_FOLDERS).map((role) => [role, STORE_FOLDERS.map((folder) => `client/${folder}/${role}/**`)]),
);

/** The files where SQL text must not appear, as a config block: the shell, the kit, the texts, every screen and hook. */
export const noSqlConfig = {
  files: [
    'client/shell/**',
    'client/ui/**',
    'client/i18n/**',
    'client/**/*.tsx',
    'client/**/use*.ts',
    ...ROLE_FOLDER_FILES.screens,
  ],
  ignores: ['**/*.test.{ts,tsx}', ...ROLE_FOLDER_FILES.model],
  plugins: { layers: plugin },
  rules: { 'layers/sql': 'error' },
};

export default plugin;
