// The frame of a task's checklist and comments: heading with its count, the list (or the reload
// view after a failed first load), the box that adds to it, and the note of a failed save.
import type { ReactNode } from 'react';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { LoadErrorView } from '../../screens/loadState';

export interface TaskSectionProps {
  readonly className: string;
  readonly heading: string;
  readonly count?: string;
  /** Stands in for the list while the first load has failed. */
  readonly loadError: { readonly messageKey: TextKey; readonly onReload: () => void } | null;
  readonly saveFailed: boolean;
  readonly addBox: ReactNode;
  readonly children: ReactNode;
}

export function TaskSection(props: TaskSectionProps) {
  const { t } = useTranslator();
  return (
    <section className={`task-section ${props.className}`} aria-label={props.heading}>
      <header className="task-section-head">
        <h3>{props.heading}</h3>
        {props.count !== undefined ? <span className="task-section-count">{props.count}</span> : null}
      </header>
      {props.loadError !== null ? (
        <LoadErrorView
          onReload={props.loadError.onReload}
          messageKey={props.loadError.messageKey}
          actionKey="states.error.retry"
        />
      ) : (
        props.children
      )}
      {props.addBox}
      {props.saveFailed ? (
        <p role="alert" className="task-section-error">
          {t('board.saveFailed')}
        </p>
      ) : null}
    </section>
  );
}
