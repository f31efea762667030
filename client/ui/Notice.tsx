import { useEffect, useRef, type Key, type ReactNode } from 'react';

export interface NoticeProps {
  /** Positions the notice; the page's style sheet gives it its place. */
  wrapperClassName: string;
  className: string;
  /** The notice shown, or null while there is none. */
  children: ReactNode | null;
  /** A new key makes a new notice. */
  noticeKey?: Key;
  /** Told when the pointer or the focus comes into the notice (true) and when both have left (false). */
  onHoldChange?: (held: boolean) => void;
}

/**
 * A short-lived notice at the edge of the screen, announced politely. The live region stays in
 * the page while no notice shows, so that readers announce a notice the moment its text arrives.
 */
export function Notice({ wrapperClassName, className, children, noticeKey, onHoldChange }: NoticeProps) {
  const hold = useRef({ pointer: false, focus: false });
  const tell = (part: 'pointer' | 'focus', on: boolean) => {
    const was = hold.current.pointer || hold.current.focus;
    hold.current = { ...hold.current, [part]: on };
    const now = hold.current.pointer || hold.current.focus;
    if (now !== was) onHoldChange?.(now);
  };
  const wrapper = useRef<HTMLDivElement>(null);
  // A button under the pointer or in the focus that goes with its notice leaves without a leave or
  // a blur event: each new notice, and the end of one, starts from what holds now.
  const showing = children === null ? null : (noticeKey ?? true);
  useEffect(() => {
    const focus = hold.current.focus && wrapper.current?.contains(document.activeElement) === true;
    if (focus !== hold.current.focus) tell('focus', focus);
    if (hold.current.pointer) tell('pointer', false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- checked only when the notice changes
  }, [showing]);
  return (
    <div
      ref={wrapper}
      className={wrapperClassName}
      onPointerEnter={() => tell('pointer', true)}
      onPointerLeave={() => tell('pointer', false)}
      onFocus={() => tell('focus', true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) tell('focus', false);
      }}
    >
      <div role="status" aria-live="polite" aria-atomic="true">
        {children === null ? null : (
          <div key={noticeKey} className={className}>
            {children}
          </div>
        )}
      </div>
    </div>
  );
}
