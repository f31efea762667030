// One idea card's face, shared by the desktop lanes and the phone board.
import type { ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import type { IdeaCard } from './brainstormRepository';

/** For a card on which nothing starts a drag: the picture that follows the pointer, a phone card. */
export const kNoHandle = { attributes: {}, listeners: {} };

export function IdeaCardItem(props: {
  readonly card: IdeaCard;
  readonly handle: { attributes: object; listeners: object };
  readonly menu: ReactNode;
}) {
  const { t } = useTranslator();
  const { card } = props;
  return (
    <div className="bs-card-inner">
      <span className="bs-card-bar" aria-hidden="true" />
      <div className="kb-card-handle bs-card-body" {...props.handle.attributes} {...props.handle.listeners}>
        <span className="bs-card-text" dir="auto">
          {card.text}
        </span>
        {(card.taskId !== null || card.rejected) && (
          <span className="bs-card-meta">
            {card.taskId !== null && <span className="bs-task-pill">{t('brainstorm.taskTag')}</span>}
            {card.rejected && <span className="bs-attention-dot" role="img" aria-label={t('needsAttentionList.heading')} />}
          </span>
        )}
      </div>
      {props.menu}
    </div>
  );
}
