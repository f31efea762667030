import type { ReactNode } from 'react';

export interface NoticeProps {
  /** Positions the notice; the page's style sheet gives it its place. */
  wrapperClassName: string;
  className: string;
  children: ReactNode;
}

/**
 * A short-lived notice at the edge of the screen, announced politely. Its owner decides
 * when it comes and goes; a new key on the element makes a new notice.
 */
export function Notice({ wrapperClassName, className, children }: NoticeProps) {
  return (
    <div className={wrapperClassName}>
      <div role="status" aria-live="polite" aria-atomic="true" className={className}>
        {children}
      </div>
    </div>
  );
}
