// The spine of the page, as a view: `useAppController` holds the start-up
// chain and the state every screen shares; this renders the shell around the
// entries of the pane table. Screens query the database themselves and reload
// when a token they receive changes.
import { Fragment } from 'react';
import { authStateOf } from '../auth/signIn';
import { CalendarNav, CalendarViewSwitch } from '../calendar/CalendarHead';
import { TranslatorProvider } from '../i18n/translator';
import { ReminderProbePage } from '../reminders/ReminderProbePage';
import { ScreenEnvironmentProvider } from '../screens/screenEnvironment';
import { reminderChoiceState } from '../reminders/useDesktopReminders';
import { UiProvider } from '../ui/UiProvider';
import { AppShell } from './AppShell';
import { PANES } from './panes';
import { ProfileSwitcher } from './ProfileSwitcher';
import { SyncIndicator } from './SyncIndicator';
import { UndoToastProvider } from './undo';
import { bootLocale, useAppController, type AppProps } from './useAppController';

export { bootLocale, STORED_USER_WAIT_MS, type AppProps, type StoredUserSource } from './useAppController';

export function App(props: AppProps) {
  const c = useAppController(props);
  const { sync, signIn } = c;
  // What the end-to-end tests wait on, on the probe page too.
  const startMarks = {
    id: 'app-ready',
    style: { display: 'contents' },
    'data-database': c.ready ? 'ready' : 'starting',
    'data-auth': c.authLoaded ? authStateOf(c.user) : 'loading',
    'data-reminders': reminderChoiceState(c.reminderShell.desktop, c.dbError !== null),
  };

  if (c.probe.shown) {
    // Only the probe shows; the start-up above goes on behind it.
    return (
      <UiProvider locale={bootLocale}>
        <TranslatorProvider locale={bootLocale} overrides={c.overrides}>
          <div {...startMarks}>
            <ReminderProbePage onBack={c.probe.close} />
          </div>
        </TranslatorProvider>
      </UiProvider>
    );
  }

  return (
    // The widget kit's language and direction, once for the whole page: the undo notice and the
    // full pages beside the shell read them too.
    <UiProvider locale={bootLocale}>
      <TranslatorProvider locale={bootLocale} overrides={c.overrides}>
        <UndoToastProvider onRestored={c.wrote}>
          <div {...startMarks}>
            {c.reminderShell.dialogs}
            <AppShell
              databaseFailed={c.dbError !== null}
              profileSwitcher={
                <ProfileSwitcher
                  workspaces={c.activeWorkspaces}
                  activeWorkspaceId={c.filter}
                  onChange={c.chooseFilter}
                  onOpenSettings={() => c.go({ type: 'openSettings', fromShell: false })}
                />
              }
              syncIndicator={
                c.ready && c.authLoaded ? (
                  <SyncIndicator
                    adapter={c.adapter}
                    authState={authStateOf(c.user)}
                    syncStatus={sync.status}
                    writeTick={c.dataToken}
                    isPhone={c.isPhone}
                    onSyncNow={() => void sync.scheduler?.syncNow()}
                    onOpenNeedsAttention={() => c.go({ type: 'openAttention' })}
                    onSignIn={() => void signIn.signIn()}
                    signingIn={signIn.inProgress}
                    awaitingAnswer={signIn.otherAccount !== null}
                    deviceAttentionCount={c.reminderShell.deviceAttentionCount}
                  />
                ) : null
              }
              nav={c.nav}
              shown={c.shown}
              moves={c}
              projects={c.shownProjects}
              taskCount={c.taskCount}
              subtitle={c.subtitle}
              headActions={
                c.shown.calendar && !c.isPhone ? (
                  <>
                    <CalendarNav
                      onPrevious={() => c.calendar.step(-1)}
                      onToday={c.calendar.toToday}
                      onNext={() => c.calendar.step(1)}
                    />
                    <CalendarViewSwitch view={c.calendar.calendar.view} onViewChange={c.calendar.setView} />
                  </>
                ) : undefined
              }
            >
              <ScreenEnvironmentProvider value={c.environment}>
                {PANES.filter((pane) => pane.shown(c)).map((pane) => (
                  <Fragment key={pane.key}>{pane.render(c)}</Fragment>
                ))}
              </ScreenEnvironmentProvider>
            </AppShell>
          </div>
        </UndoToastProvider>
      </TranslatorProvider>
    </UiProvider>
  );
}
