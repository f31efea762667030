// POST /briefing/summary. The real server has a language model write the
// summary; this one writes the same kind of answer from the account's own task
// rows, so that a test knows which bullets to expect, and a test can set the
// next answers itself.
import type { Account, ServerState, StoredEntity } from './state';
import type { ReadAnswer } from './pull';

export interface SummaryBullet {
  readonly taskId: string;
  readonly text: string;
}

/** What the next summary request gets instead of the summary written from the rows. */
export type SummaryAnswer =
  | { readonly kind: 'bullets'; readonly bullets: readonly SummaryBullet[] }
  | { readonly kind: 'budgetReached' }
  | { readonly kind: 'unavailable' };

/** One summary request as the route accepted it. */
export interface SummaryRequest {
  readonly subject: string;
  readonly localDate: string;
  readonly timeZone: string;
  readonly locale: 'en' | 'fa';
  readonly force: boolean;
}

export const MAX_SUMMARY_BULLETS = 5;

type Locale = SummaryRequest['locale'];

const kTexts: Readonly<Record<Locale, { planned: (title: string) => string; due: (title: string) => string }>> = {
  en: {
    planned: (title) => `“${title}” is on your plan for today`,
    due: (title) => `“${title}” has to be finished by the end of today`,
  },
  fa: {
    planned: (title) => `«${title}» در برنامه امروز شماست`,
    due: (title) => `مهلت «${title}» تا پایان امروز است`,
  },
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function fieldOf(entity: StoredEntity, name: string): string | null {
  return entity.fields.get(name)?.value ?? null;
}

/** The request's fields, or the first one that is wrong. */
function readRequest(subject: string, body: unknown): SummaryRequest | { field: string } {
  const b = isObject(body) ? body : {};
  if (typeof b.localDate !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(b.localDate)) return { field: 'localDate' };
  if (typeof b.timeZone !== 'string' || b.timeZone === '') return { field: 'timeZone' };
  if (b.locale !== 'en' && b.locale !== 'fa') return { field: 'locale' };
  if (typeof b.force !== 'boolean') return { field: 'force' };
  return { subject, localDate: b.localDate, timeZone: b.timeZone, locale: b.locale, force: b.force };
}

/**
 * One bullet per open task whose deadline or planned day is the request's day, the deadlines
 * first, each group by title; at most MAX_SUMMARY_BULLETS.
 */
export function summaryFromRows(account: Account, localDate: string, locale: Locale): SummaryBullet[] {
  const open = [...account.entities.values()].filter(
    (entity) =>
      entity.entityType === 'task' && fieldOf(entity, 'deleted_at') === null && fieldOf(entity, 'status') !== 'done',
  );
  const byTitle = (a: StoredEntity, b: StoredEntity) =>
    (fieldOf(a, 'title') ?? '').localeCompare(fieldOf(b, 'title') ?? '', 'en') || a.entityId.localeCompare(b.entityId);
  const due = open.filter((task) => fieldOf(task, 'deadline') === localDate).sort(byTitle);
  const planned = open
    .filter((task) => fieldOf(task, 'deadline') !== localDate && fieldOf(task, 'planned_date') === localDate)
    .sort(byTitle);
  const texts = kTexts[locale];
  return [
    ...due.map((task) => ({ taskId: task.entityId, text: texts.due(fieldOf(task, 'title') ?? '') })),
    ...planned.map((task) => ({ taskId: task.entityId, text: texts.planned(fieldOf(task, 'title') ?? '') })),
  ].slice(0, MAX_SUMMARY_BULLETS);
}

export function handleBriefingSummary(state: ServerState, account: Account, body: unknown): ReadAnswer {
  const request = readRequest(account.subject, body);
  if ('field' in request) {
    return { status: 400, error: { code: 'SYNC_VALIDATION', text: `${request.field} is invalid.`, field: request.field } };
  }
  state.summaryRequests.push(request);
  const next = state.summaryAnswers.shift();
  if (next?.kind === 'budgetReached') return { status: 429, error: { code: 'AI_BUDGET_REACHED' } };
  if (next?.kind === 'unavailable') return { status: 503, error: { code: 'AI_UNAVAILABLE' } };
  const bullets = next?.kind === 'bullets' ? next.bullets : summaryFromRows(account, request.localDate, request.locale);
  return { status: 200, content: { bullets } };
}
