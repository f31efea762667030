// A task's comments in the editor: post, edit, delete with undo. Bodies are shown as text; only
// addresses that pass `safeWebAddress` become links.
import { useCallback, useRef, useState, type KeyboardEvent } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { datePatterns, formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { Button, CloseIcon, isCommitEnter } from '../ui';
import { useUndo } from '../ui/undoContext';
import { splitLinks } from './commentLinks';
import { createComment, deleteComment, editComment, listComments, restoreComment, type Comment } from './commentRepository';
import { LoadErrorView } from './loadState';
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
  const [editing, setEditing] = useState<string | null>(null);
  const finish = (keep: boolean) => {
    if (editing === null) return;
    const next = editing.trim();
    setEditing(null);
    if (keep && next !== '' && next !== comment.body) onEditBody(next);
  };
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
          <button
            type="button"
            className="comment-action"
            aria-label={t('comments.item.edit')}
            onClick={() => setEditing(comment.body)}
          >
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
          onChange={(event) => setEditing(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={() => finish(true)}
        />
      )}
    </li>
  );
}

export function CommentsSection(props: CommentsSectionProps) {
  const { t, formatCount } = useTranslator();
  const undo = useUndo();
  const { adapter, taskId } = props;
  const load = useCallback(() => listComments(adapter, taskId), [adapter, taskId]);
  const list = useSectionList<Comment>(load, props.reloadToken, props.onWrote);
  const [text, setText] = useState('');
  const posting = useRef(false);
  const [postingShown, setPostingShown] = useState(false);
  const comments = list.items ?? [];

  const post = async () => {
    const body = text.trim();
    if (body === '' || posting.current) return;
    posting.current = true;
    setPostingShown(true);
    if (await list.write(() => createComment(adapter, taskId, body))) setText('');
    posting.current = false;
    setPostingShown(false);
  };
  const remove = async (comment: Comment) => {
    if (await list.write(() => deleteComment(adapter, comment))) {
      undo(t('undo.commentDeleted'), () => restoreComment(adapter, comment));
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (isCommitEnter(event)) {
      event.preventDefault();
      void post();
    }
  };

  return (
    <section className="task-section comments-section" aria-label={t('comments.header')}>
      <header className="task-section-head">
        <h3>{t('comments.header')}</h3>
        {comments.length > 0 ? <span className="task-section-count">{formatCount(comments.length)}</span> : null}
      </header>
      {list.items === null && list.loadFailed ? (
        <LoadErrorView onReload={list.retry} messageKey="comments.error.heading" actionKey="states.error.retry" />
      ) : (
        // The host opens links the user clicks inside this list.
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
      )}
      <div className="comment-composer">
        <input
          className="ui-input"
          dir="auto"
          value={text}
          maxLength={MAX_TEXT_LENGTH}
          placeholder={t('comments.composer.placeholder')}
          aria-label={t('comments.composer.placeholder')}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button variant="secondary" isDisabled={postingShown} onPress={() => void post()}>
          {t('comments.post')}
        </Button>
      </div>
      {list.writeFailed ? (
        <p role="alert" className="task-section-error">
          {t('board.saveFailed')}
        </p>
      ) : null}
    </section>
  );
}
