// One Persian word per concept across the whole dictionary: a reader who meets "backlog" or
// "retry" on one screen finds the same word on the next.
import { describe, expect, it } from 'vitest';
import type { TextKey } from './en';
import { persianTexts } from './fa';

const entries = Object.entries(persianTexts) as [TextKey, string][];

interface Concept {
  readonly concept: string;
  /** The keys the rule covers; every key when absent. */
  readonly keys?: RegExp;
  /** Wordings that must not appear in those keys' texts. */
  readonly avoid: RegExp;
}

const concepts: readonly Concept[] = [
  // «انتظار» is Blocked/Waiting and pending sync; the backlog is a queue.
  { concept: 'backlog', avoid: /فهرست انتظار/ },
  // The server's reasons say a change was set aside («کنار گذاشته شد»); the button that destroys an edit says discard.
  { concept: 'discard', keys: /^needsAttentionList\.(action\.discard|discard)|^texts\.failedRow\.body$/, avoid: /کنار گذاشت/ },
  { concept: 'retry', avoid: /امتحان کنید/ },
  { concept: 'required', avoid: /لازم (است|دارد)/ },
  { concept: 'new', avoid: /تازه/ },
  { concept: 'create', avoid: /ساخت وظیفه|ساختن پروژه/ },
  { concept: 'filter', avoid: /پالایه/ },
  { concept: 'file', avoid: /پرونده/ },
  { concept: 'loading', avoid: /در حال دریافت/ },
  { concept: 'keyring', avoid: /دسته‌کلید/ },
  // «دسته» is a brainstorm cluster; a batch of changes is «بسته».
  { concept: 'batch', keys: /^SYNC_/, avoid: /دسته/ },
  // «برای امروز» is what is planned for today; a deadline today is due.
  { concept: 'due today', keys: /dueToday/i, avoid: /برای امروز/ },
  // The bullet stands for tasks due today and for tasks only planned for today: no deadline in it.
  { concept: 'due or planned today', keys: /^briefing\.bullet\.dueToday$/, avoid: /مهلت|سررسید/ },
  { concept: 'formal ownership', avoid: /(^|\s)مال\s/ },
];

describe('the Persian glossary', () => {
  it.each(concepts)('$concept: one wording only', ({ keys, avoid }) => {
    const offending = entries.filter(([key, text]) => (keys === undefined || keys.test(key)) && avoid.test(text));
    expect(offending).toEqual([]);
  });

  it.each([
    { concept: 'retry buttons', keys: /\.retry$/, text: 'تلاش دوباره' },
    { concept: 'create buttons', keys: /(\.create|\.createTask)$/, text: 'ایجاد وظیفه' },
    { concept: 'the backlog by name', keys: /^shell\.(nav|tasksView)\.backlog$/, text: 'صف وظیفه‌ها' },
  ])('$concept read the same everywhere', ({ keys, text }) => {
    const covered = entries.filter(([key]) => keys.test(key));
    expect(covered.length).toBeGreaterThan(1);
    expect(covered.filter(([, shown]) => shown !== text)).toEqual([]);
  });
});
