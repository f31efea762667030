// Whether reminders show on this computer: asked once per computer and account, and the host's
// background switch (tray, start at login) kept in step with the answer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { createTranslator, type TextOverrides } from '../i18n/textLookup';
import type { Locale } from '../i18n/locale';
import type { Subject } from '../settings/settingsStore';
import { createDesktopReminderPort, type DesktopReminderShell } from './desktopReminderPort';
import { readDeviceReminderChoice, writeDeviceReminderChoice } from './reminderRepository';
import type { ReminderPort } from './reminderRunner';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';

export interface UseDesktopRemindersOptions {
  readonly adapter: DatabaseAdapter;
  readonly shell: DesktopReminderShell | null;
  /** An embedding's own port, handed to the engine instead of a new desktop port. */
  readonly portOverride?: ReminderPort | null;
  readonly sub: Subject;
  readonly ready: boolean;
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
}

export interface DesktopReminders {
  readonly supported: boolean;
  readonly on: boolean | null;
  readonly ask: boolean;
  /** The support and the stored answer are known (or there is no shell to ask). */
  readonly settled: boolean;
  answer(yes: boolean): Promise<void>;
  readonly port: ReminderPort | null;
}

export function useDesktopReminders(options: UseDesktopRemindersOptions): DesktopReminders {
  const { adapter, shell, portOverride = null, sub, ready, locale, overrides } = options;
  const [supported, setSupported] = useState(false);
  const [supportKnown, setSupportKnown] = useState(false);
  const [on, setOn] = useState<boolean | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [port, setPort] = useState<ReminderPort | null>(null);
  const remembered = useRef<ReminderPort | null>(null);

  const askSupport = useMemo(() => (shell === null ? null : () => shell.supported()), [shell]);
  useLatestRun(
    askSupport,
    0,
    (yes) => {
      setSupported(yes === true);
      setSupportKnown(true);
    },
    (error) => {
      reportFailure('failed to ask the desktop shell for support', error);
      setSupportKnown(true);
    },
  );
  const isSupported = shell !== null && supported;

  const readChoice = useMemo(
    () => (isSupported && ready ? () => readDeviceReminderChoice(adapter, sub) : null),
    [isSupported, ready, adapter, sub],
  );
  useLatestRun(
    readChoice,
    0,
    (choice) => {
      setOn(choice);
      setLoaded(true);
    },
    (error) => reportFailure('failed to read the desktop reminder choice', error),
  );

  // Every start with a known answer switches the host again, and so does a change of language.
  useEffect(() => {
    if (!isSupported || on === null || shell === null) return;
    const { t } = createTranslator(locale, overrides);
    const labels = {
      open: t('reminder.notification.open'),
      quit: t('reminder.desktop.quit'),
      tooltip: t('reminder.notification.channel'),
    };
    shell
      .setEnabled(on, labels)
      .catch((error: unknown) => reportFailure('failed to switch the desktop reminder shell', error));
  }, [isSupported, on, shell, locale, overrides]);

  useEffect(() => {
    if (isSupported && on === true) {
      const next = portOverride ?? remembered.current ?? createDesktopReminderPort();
      remembered.current = next;
      setPort(next);
      return;
    }
    setPort(null);
    const last = remembered.current;
    if (on === false && last !== null) {
      // The host cleared its list when switched off; this repeats it.
      remembered.current = null;
      void (async () => {
        const scheduled = await last.list('SCHEDULED');
        if (scheduled.length > 0) await last.cancel(scheduled.map((item) => item.id));
      })().catch((error: unknown) => reportFailure('failed to cancel the desktop reminders', error));
    }
  }, [isSupported, on, portOverride]);

  const answer = useCallback(
    async (yes: boolean) => {
      await writeDeviceReminderChoice(adapter, sub, yes);
      setOn(await readDeviceReminderChoice(adapter, sub));
    },
    [adapter, sub],
  );

  const settled = shell === null || (supportKnown && (!isSupported || loaded));
  return { supported: isSupported, on, ask: isSupported && loaded && on === null, settled, answer, port };
}

/** The reminder answer as the page shows it on its root, for the end-to-end tests to wait on. */
export function reminderChoiceState(desktop: DesktopReminders, databaseFailed: boolean): string {
  if (databaseFailed || (desktop.settled && !desktop.supported)) return 'none';
  if (!desktop.settled) return 'loading';
  if (desktop.on === null) return 'ask';
  return desktop.on ? 'yes' : 'no';
}
