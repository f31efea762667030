import { describe, expect, it } from 'vitest';
import { isNormalizedText } from '../data/text';
import { englishTexts, type TextKey } from './en';
import { persianTexts } from './fa';
import { listPlaceholders, shippedTexts } from './textLookup';

const englishKeys = Object.keys(englishTexts) as TextKey[];
const persianKeys = Object.keys(persianTexts);

// Namespaces in dictionary order with their sizes; keys without a dot are the server's codes and rule words.
const namespaceSizes: Record<string, number> = {
  app: 3,
  shell: 43,
  taskList: 19,
  profileSwitcher: 4,
  manageWorkspaces: 12,
  languageSwitcher: 6,
  taskForm: 39,
  syncIndicator: 24,
  auth: 11,
  needsAttentionList: 29,
  trash: 7,
  checklist: 8,
  comments: 8,
  database: 9,
  states: 1,
  board: 36,
  backlog: 7,
  undo: 4,
  fieldLabel: 38,
  projects: 46,
  tasks: 24,
  calendar: 24,
  briefing: 55,
  probe: 18,
  '(server)': 55,
  texts: 24,
  reminder: 43,
  notes: 27,
  meetings: 34,
  brainstorm: 24,
  kit: 13,
};

const placeholderNames = [
  'FIELD',
  'M',
  'N',
  'band',
  'budget',
  'capacity',
  'choice',
  'code',
  'count',
  'date',
  'day',
  'detail',
  'device',
  'done',
  'edited',
  'epoch',
  'error',
  'event',
  'field',
  'from',
  'h',
  'id',
  'items',
  'label',
  'm',
  'message',
  'n',
  'name',
  'open',
  'overdue',
  'pct',
  'planned',
  'priority',
  'project',
  'projects',
  'query',
  'range',
  'reason',
  'rule',
  'shown',
  'spent',
  'state',
  'tasks',
  'text',
  'time',
  'title',
  'to',
  'token',
  'total',
  'value',
  'version',
  'workspaces',
];

const pluralBases = [
  'auth.otherAccount.unsent',
  'board.subtitle',
  'board.unplaced',
  'brainstorm.ideaCount',
  'projects.grid.count',
  'projects.grid.workspaces',
  'shell.taskCount',
  'tasks.filter.match',
];

const variantBases = [
  'synced',
  'pending',
  'offline',
  'needsAttention',
  'signIn',
  'signingIn',
  'awaitingAnswer',
  'updateRequired',
  'error',
].map((name) => `syncIndicator.${name}`);

function namespaceOf(key: string): string {
  return key.includes('.') ? key.slice(0, key.indexOf('.')) : '(server)';
}

function sortedSet(names: readonly string[]): string[] {
  return [...new Set(names)].sort();
}

const ARABIC_SCRIPT = /[\u0600-\u06FF]/u;

describe('the two dictionaries', () => {
  it('hold the same 695 keys, namespaces in their listed sizes', () => {
    expect(englishKeys).toHaveLength(695);
    expect(sortedSet(persianKeys)).toEqual(sortedSet(englishKeys));
    const sizes: Record<string, number> = {};
    for (const key of englishKeys) sizes[namespaceOf(key)] = (sizes[namespaceOf(key)] ?? 0) + 1;
    expect(sizes).toEqual(namespaceSizes);
  });

  it('keep each namespace together, the server codes between the probe and the texts screen', () => {
    const order = englishKeys.map(namespaceOf).filter((ns, i, all) => ns !== all[i - 1]);
    expect(order).toEqual(Object.keys(namespaceSizes));
    expect(Object.keys(shippedTexts())).toEqual(englishKeys);
  });

  it('use the same placeholder names for every key in both languages', () => {
    const mismatches = englishKeys
      .map((key) => ({
        key,
        en: sortedSet(listPlaceholders(englishTexts[key])),
        fa: sortedSet(listPlaceholders(persianTexts[key])),
      }))
      .filter(({ en, fa }) => en.join() !== fa.join());
    expect(mismatches).toEqual([]);
  });

  it('use exactly the known placeholder names', () => {
    const used = sortedSet(englishKeys.flatMap((key) => listPlaceholders(englishTexts[key])));
    expect(used).toEqual(sortedSet(placeholderNames));
  });

  it('complete every plural pair, with one Persian text for both counts', () => {
    const pairKeys = englishKeys.filter((key) => /\.(one|other)$/.test(key));
    expect(sortedSet(pairKeys.map((key) => key.replace(/\.(one|other)$/, '')))).toEqual(sortedSet(pluralBases));
    for (const base of pluralBases) {
      const one = `${base}.one` as TextKey;
      const other = `${base}.other` as TextKey;
      expect(englishTexts[one], base).not.toBe(englishTexts[other]);
      expect(persianTexts[one], base).toBe(persianTexts[other]);
    }
  });

  it('complete every desktop and phone variant', () => {
    const variantKeys = englishKeys.filter((key) => /\.(desktop|phone)$/.test(key));
    expect(sortedSet(variantKeys)).toEqual(sortedSet(variantBases.flatMap((b) => [`${b}.desktop`, `${b}.phone`])));
  });
});

describe('the Persian texts', () => {
  it('are written normalised: Persian letter forms and Latin digits only', () => {
    // Shipped texts then equal what the override editor would store and what search matches.
    const offending = englishKeys.filter((key) => !isNormalizedText(persianTexts[key]));
    expect(offending).toEqual([]);
  });

  it('are translated: every text with words is in Persian script', () => {
    // Texts of placeholders and punctuation only, and the language names, stay as they are.
    const keptAsIs = new Set<string>(['languageSwitcher.optionEnglish']);
    const untranslated = englishKeys.filter((key) => {
      const words = englishTexts[key].replace(/\{\w+\}/g, '');
      return /[A-Za-z]/.test(words) && !keptAsIs.has(key) && !ARABIC_SCRIPT.test(persianTexts[key]);
    });
    expect(untranslated).toEqual([]);
  });

  it.each([
    ['languageSwitcher.optionEnglish', 'English'],
    ['languageSwitcher.optionFarsi', 'فارسی'],
    ['tasks.filter.listSeparator', '\u060C '],
    ['needsAttentionList.reason.fieldJoin', '\u060C '],
    ['needsAttentionList.reason.partJoin', '\u061B '],
  ] as const)('%s is %j', (key, text) => {
    expect(persianTexts[key]).toBe(text);
  });

  it.each([
    ['projects.grid.percent', '\u066A'],
    ['shell.footer.version', 'Quorvane'],
    ['reminder.attention.off', 'Quorvane'],
    ['reminder.desktop.attention', 'Quorvane'],
    ['languageSwitcher.confirm.message', 'English'],
  ] as const)('%s contains %j', (key, fragment) => {
    expect(persianTexts[key]).toContain(fragment);
  });
});

describe('the English texts', () => {
  it.each([
    ['languageSwitcher.optionFarsi', 'فارسی'],
    ['languageSwitcher.confirm.message', 'Restart to switch to فارسی?'],
    ['texts.empty', 'No texts match "{query}"'],
    ['probe.log.displayRequesting', 'Notification display permission is "{state}" — requesting...'],
    ['taskList.loading', 'Getting your tasks…'],
  ] as const)('%s is %j', (key, text) => {
    expect(englishTexts[key]).toBe(text);
  });

  it('end in a blank only where a text is joined to what follows', () => {
    const joiners = [
      'texts.default',
      'texts.mustKeep',
      'tasks.filter.listSeparator',
      'needsAttentionList.reason.fieldJoin',
      'needsAttentionList.reason.partJoin',
    ];
    for (const texts of [englishTexts, persianTexts] as const) {
      const padded = englishKeys.filter((key) => texts[key] !== texts[key].trim());
      expect(sortedSet(padded)).toEqual(sortedSet(joiners));
      for (const key of joiners) expect(texts[key as TextKey]).toMatch(/\S $/u);
    }
  });

  it('write an ellipsis as the single character', () => {
    const threeDots = englishKeys.filter((key) => englishTexts[key].includes('...') && !key.startsWith('probe.'));
    expect(threeDots).toEqual([]);
  });
});
