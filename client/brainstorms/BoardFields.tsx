// The small editing boxes of the brainstorm boards, and how a lane names itself to the drag lanes.
import { type RefObject, useLayoutEffect, useRef, useState } from 'react';
import { useTranslator } from '../i18n/translator';
import { isCommitEnter } from '../ui';

// Lane data of Unsorted: the lanes speak in texts, the model in cluster ids or null.
const kUnsorted = '';
export const laneData = (clusterId: string | null) => clusterId ?? kUnsorted;
export const clusterOf = (data: string) => (data === kUnsorted ? null : data);

// A box opens with the caret after its text. Opened from a menu, it takes the focus again once the
// closing menu has let it fall to the page with the menu's button gone.
function useFocusAtEnd(box: RefObject<HTMLInputElement | HTMLTextAreaElement | null>) {
  useLayoutEffect(() => {
    const place = (always: boolean) => {
      const element = box.current;
      const fallen = document.activeElement === null || document.activeElement === document.body;
      if (element === null || !(always || fallen)) return;
      element.focus();
      element.setSelectionRange(element.value.length, element.value.length);
    };
    place(true);
    let frames = 0;
    let frame = requestAnimationFrame(function again() {
      place(false);
      if (++frames < 3) frame = requestAnimationFrame(again);
    });
    return () => cancelAnimationFrame(frame);
  }, [box]);
}

// Enter without Shift or leaving the box keeps the text; Escape drops it.
export function IdeaEditBox(props: { readonly text: string; readonly onDone: (text: string | null) => void }) {
  const { t } = useTranslator();
  const [text, setText] = useState(props.text);
  const [done, setDone] = useState(false);
  const finish = (keep: boolean) => {
    if (done) return;
    setDone(true);
    const trimmed = text.trim();
    props.onDone(keep && trimmed !== '' && trimmed !== props.text ? trimmed : null);
  };
  const box = useRef<HTMLTextAreaElement>(null);
  useFocusAtEnd(box);
  return (
    <textarea
      ref={box}
      className="ui-input bs-edit-box"
      dir="auto"
      aria-label={t('brainstorm.edit')}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (isCommitEnter(event) && !event.shiftKey) {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

// A name box: Enter or leaving it commits the trimmed name, Escape cancels.
export function NameBox(props: { readonly initial: string; readonly onDone: (name: string | null) => void }) {
  const { t } = useTranslator();
  const [name, setName] = useState(props.initial);
  const [done, setDone] = useState(false);
  const finish = (keep: boolean) => {
    if (done) return;
    setDone(true);
    const trimmed = name.trim();
    props.onDone(keep && trimmed !== '' ? trimmed : null);
  };
  const box = useRef<HTMLInputElement>(null);
  useFocusAtEnd(box);
  return (
    <input
      ref={box}
      className="ui-input bs-name-box"
      dir="auto"
      aria-label={t('brainstorm.clusterName')}
      placeholder={t('brainstorm.clusterName')}
      value={name}
      onChange={(event) => setName(event.target.value)}
      onKeyDown={(event) => {
        if (isCommitEnter(event)) finish(true);
        else if (event.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

// The box a new idea is typed into: Enter adds the trimmed text and empties the box.
export function NewIdeaBox(props: { readonly className: string; readonly onAdd: (text: string) => void }) {
  const { t } = useTranslator();
  const [idea, setIdea] = useState('');
  return (
    <input
      className={props.className}
      dir="auto"
      aria-label={t('brainstorm.addIdea')}
      placeholder={t('brainstorm.ideaPlaceholder')}
      value={idea}
      onChange={(event) => setIdea(event.target.value)}
      onKeyDown={(event) => {
        if (!isCommitEnter(event)) return;
        const text = idea.trim();
        if (text === '') return;
        setIdea('');
        props.onAdd(text);
      }}
    />
  );
}
