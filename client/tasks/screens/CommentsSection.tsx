// A task's comments in the editor: post, edit, delete with undo. Bodies are shown as text; only
// addresses that pass `safeWebAddress` become links.
import { useCallback, type KeyboardEvent } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { MAX_TEXT_LENGTH } from '../../changelog/limits';
import { datePatterns, formatLocalDate } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import { CloseIcon } from '../../ui';
import { splitLinks } from '../model/commentLinks';
import {
  createComment,
  deleteComment,
  editComment,
  listComments,
  restoreComment,
  type Comment,
} from '../model/commentRepository';
import { SectionAddBox } from './SectionAddBox';
import { TaskSection } from './TaskSection';
import { useInPlaceEdit } from './useInPlaceEdit';
import { useSectionList } from './useSectionList';

export interface CommentsSectionProps {
  adapter: DatabaseAdapter;
  taskId: string;
  reloadToken?: number;
  onWrote?: () => void;
}

export interface CommentItemProps {
  comment: Comment;
  onEditBody: (body: string) => void;
  onDelete: () => void;
}

function CommentBody({ body }: { body: string }) {
  return (
    <p className="comment-body" dir="auto">
      {splitLinks(body).map((segment, index) =>
        segment.kind === 'link' ? (
          // The host opens a user-clicked link of this list in the browser.
          <a key={index} href={segment.href} target="_blank" rel="noopener noreferrer">
            {segment.text}
          </a>
        ) : (
          <span key={index}>{segment.text}</span>
        ),
      )}
    </p>
  );
}

function PencilIcon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" focusable="false">
      <path
        d="M4 20h4L19 9l-4-4L4 16v4Zm11-15 4 4"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.8"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function CommentItem({ comment, onEditBody, onDelete }: CommentItemProps) {
  const { t, locale } = useTranslator();
  const { editing, start, change, finish } = useInPlaceEdit(comment.body, onEditBody);
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      finish(false);
    }
  };
  return (
    <li className="comment-item">
      <div className="comment-meta">
        <span className="comment-author">{t('comments.author.you')}</span>
        {comment.posted_at !== null ? (
          <span className="comment-time">{formatLocalDate(comment.posted_at, datePatterns.dayMonthTime, locale)}</span>
        ) : null}
        {comment.edited_at !== null ? <span className="comment-edited">{t('comments.edited')}</span> : null}
        <span className="comment-actions">
          <button type="button" className="comment-action" aria-label={t('comments.item.edit')} onClick={start}>
            <PencilIcon />
          </button>
          <button type="button" className="comment-action" aria-label={t('comments.item.delete')} onClick={onDelete}>
            <CloseIcon />
          </button>
        </span>
      </div>
      {editing === null ? (
        <CommentBody body={comment.body} />
      ) : (
        <textarea
          className="ui-input comment-edit"
          dir="auto"
          aria-label={t('comments.item.edit')}
          maxLength={MAX_TEXT_LENGTH}
          value={editing}
          rows={Math.max(2, editing.split('\n').length)}
          // The box replaces the body the user chose to edit.
          autoFocus
          onChange={(event) => change(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={() => finish(true)}
        />
      )}
    </li>
  );
}

export function CommentsSection(props: CommentsSectionProps) {
  const { t, formatCount } = useTranslator();
  const { adapter, taskId } = props;
  const load = useCallback(() => listComments(adapter, taskId), [adapter, taskId]);
  const list = useSectionList<Comment>(load, props.reloadToken, props.onWrote);
  const comments = list.items ?? [];

  const remove = (comment: Comment) =>
    list.remove(
      () => deleteComment(adapter, comment),
      t('undo.commentDeleted'),
      () => restoreComment(adapter, comment),
    );

  return (
    <TaskSection
      className="comments-section"
      heading={t('comments.header')}
      count={comments.length > 0 ? formatCount(comments.length) : undefined}
      loadError={
        list.items === null && list.loadFailed ? { messageKey: 'comments.error.heading', onReload: list.retry } : null
      }
      saveFailed={list.writeFailed}
      addBox={
        <SectionAddBox
          className="comment-composer"
          placeholder={t('comments.composer.placeholder')}
          ariaLabel={t('comments.composer.placeholder')}
          buttonContent={t('comments.post')}
          onSend={(body) => list.write(() => createComment(adapter, taskId, body))}
        />
      }
    >
      {/* The host opens links the user clicks inside this list. */}
      <ul className="comment-list" data-user-links="">
        {comments.map((comment) => (
          <CommentItem
            key={comment.id}
            comment={comment}
            onEditBody={(body) => void list.write(() => editComment(adapter, comment, body))}
            onDelete={() => void remove(comment)}
          />
        ))}
      </ul>
    </TaskSection>
  );
}
