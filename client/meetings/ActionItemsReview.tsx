// The night review's meetings section: the open action items of meetings up
// to the review day, each made a task or dismissed.
import { useState } from 'react';
import { formatDayTitle } from '../calendar/calendarTitles';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui';
import type { OpenActionItem } from './actionItemRepository';

type Outcome = 'taskCreated' | 'dismissed';
type Action = 'makeTask' | 'dismiss';

export interface ActionItemsReviewProps {
  readonly items: readonly OpenActionItem[];
  readonly onMakeTask: (item: OpenActionItem) => Promise<unknown>;
  readonly onDismiss: (item: OpenActionItem) => Promise<unknown>;
}

interface Sorted {
  readonly item: OpenActionItem;
  readonly outcome: Outcome;
  readonly position: number;
}

export function ActionItemsReview(props: ActionItemsReviewProps) {
  const { t, tFormat, formatCount, locale } = useTranslator();
  const [sorted, setSorted] = useState<ReadonlyMap<string, Sorted>>(new Map());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [failed, setFailed] = useState<ReadonlyMap<string, Action>>(new Map());

  // Sorted items that left the list stay at their places with their outcome.
  const rows: { item: OpenActionItem; outcome: Outcome | null }[] = props.items.map((item) => ({
    item,
    outcome: sorted.get(item.id)?.outcome ?? null,
  }));
  const gone = [...sorted.values()]
    .filter((entry) => !props.items.some((item) => item.id === entry.item.id))
    .sort((a, b) => a.position - b.position);
  for (const entry of gone)
    rows.splice(Math.min(entry.position, rows.length), 0, { item: entry.item, outcome: entry.outcome });

  const run = (item: OpenActionItem, action: Action) => {
    if (busy.has(item.id)) return;
    const position = Math.max(
      0,
      rows.findIndex((row) => row.item.id === item.id),
    );
    setBusy((was) => new Set(was).add(item.id));
    setFailed((was) => {
      const next = new Map(was);
      next.delete(item.id);
      return next;
    });
    const done = action === 'makeTask' ? props.onMakeTask(item) : props.onDismiss(item);
    done
      .then(
        () =>
          setSorted((was) =>
            new Map(was).set(item.id, { item, outcome: action === 'makeTask' ? 'taskCreated' : 'dismissed', position }),
          ),
        () => setFailed((was) => new Map(was).set(item.id, action)),
      )
      .finally(() =>
        setBusy((was) => {
          const next = new Set(was);
          next.delete(item.id);
          return next;
        }),
      );
  };

  return (
    <section className="night-review-section action-items-review" aria-label={t('meetings.section.actionItems')}>
      <h3 className="briefing-section-title">
        {tFormat('meetings.review.fromMeetings', { n: formatCount(props.items.length) })}
      </h3>
      <ul className="night-review-list">
        {rows.map(({ item, outcome }) => (
          <li key={item.id} className={outcome ? 'night-review-row is-marked' : 'night-review-row'} data-item-id={item.id}>
            <div className="night-review-main">
              <span className="night-review-title" dir="auto">
                {item.text}
              </span>
              {outcome === null && (
                <>
                  <span className="night-review-meta">
                    <bdi>{item.owner ?? t('meetings.item.you')}</bdi>
                    {item.dueDate !== null && ` \u00b7 ${t('meetings.item.due')} ${formatDayTitle(item.dueDate, locale)}`}
                  </span>
                  <span className="night-review-meta">
                    <bdi>{item.meetingTitle}</bdi>
                    {item.meetingDay !== null && ` \u00b7 ${formatDayTitle(item.meetingDay, locale)}`}
                  </span>
                </>
              )}
              {failed.has(item.id) && (
                <span className="night-review-failed" role="alert">
                  <Button
                    variant="text"
                    isDisabled={busy.has(item.id)}
                    onPress={() => run(item, failed.get(item.id) as Action)}
                  >
                    {t('briefing.review.retry')}
                  </Button>
                </span>
              )}
            </div>
            {outcome === null ? (
              <div className="night-review-actions">
                <Button variant="secondary" isDisabled={busy.has(item.id)} onPress={() => run(item, 'makeTask')}>
                  {t('meetings.item.makeTask')}
                </Button>
                <Button variant="secondary" isDisabled={busy.has(item.id)} onPress={() => run(item, 'dismiss')}>
                  {t('meetings.item.dismiss')}
                </Button>
              </div>
            ) : (
              <span className="night-review-status" role="status">
                {t(outcome === 'taskCreated' ? 'meetings.review.taskCreated' : 'meetings.item.dismissed')}
              </span>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
