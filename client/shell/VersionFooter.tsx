import { useEffect, useRef } from 'react';
import { useTranslator } from '../i18n/translator';

// CMake's project version, put in by the build (vite.config.ts).
declare const __QUORVANE_VERSION__: string | undefined;

export const appInfo = { version: typeof __QUORVANE_VERSION__ === 'string' ? __QUORVANE_VERSION__ : '' } as const;

/** How long a pointer must stay down on the footer to open the reminder probe. */
export const FOOTER_HOLD_MS = 600;

export function VersionFooter({ onLongPress }: { onLongPress: () => void }) {
  const { t, tFormat } = useTranslator();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestOnLongPress = useRef(onLongPress);

  useEffect(() => {
    latestOnLongPress.current = onLongPress;
  }, [onLongPress]);

  const clear = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const start = () => {
    clear();
    timer.current = setTimeout(() => {
      timer.current = null;
      latestOnLongPress.current();
    }, FOOTER_HOLD_MS);
  };

  useEffect(() => clear, []);

  return (
    <footer
      className="shell-footer"
      aria-label={t('shell.footer.ariaLabel')}
      onPointerDown={start}
      onPointerUp={clear}
      onPointerLeave={clear}
      onPointerCancel={clear}
    >
      {tFormat('shell.footer.version', { version: appInfo.version })}
    </footer>
  );
}
