import type { Key, ReactNode } from 'react';

export interface NoticeProps {
  /** Positions the notice; the page's style sheet gives it its place. */
  wrapperClassName: string;
  className: string;
  /** The notice shown, or null while there is none. */
  children: ReactNode | null;
  /** A new key makes a new notice. */
  noticeKey?: Key;
}

/**
 * A short-lived notice at the edge of the screen, announced politely. The live region stays in
 * the page while no notice shows, so that readers announce a notice the moment its text arrives.
 */
export function Notice({ wrapperClassName, className, children, noticeKey }: NoticeProps) {
  return (
    <div className={wrapperClassName}>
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
