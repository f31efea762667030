import { startTransition, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createDesktopUserManager } from './auth/signIn';
import { SqliteCommandAdapter } from './data/adapter';
import { installTestClock } from './data/pageClock';
import { installLeaveSaves } from './host/pageLeave';
import { localeDirection } from './i18n/locale';
import { prefetchBriefingTasks } from './planning/briefingReadAhead';
import { loadBuiltInTexts, lookupText } from './i18n/textLookup';
import { App, bootLocale } from './shell/Root';
import { applyPageLocale, prefetchWorkspaces, startDatabaseEarly } from './shell/startup';
import { ErrorBoundary } from './ui/ErrorBoundary';
import './styles/index.css';

// The page's language is fixed here, before the first render, for the life of the page; the root
// gives the widget kit the same language.
applyPageLocale(document, bootLocale, localeDirection[bootLocale]);
installTestClock(location.search, navigator.webdriver);
// Pending edits are saved when the page is hidden or unloaded and before the program ends.
installLeaveSaves();

// The host opens, migrates and seeds the database while the first render runs, then reads the
// workspace list and the first view's tasks, under their tokens' first values (0), for the shell
// and the Today pane to take.
const adapter = new SqliteCommandAdapter();
startDatabaseEarly(adapter).then(
  () => {
    prefetchWorkspaces(adapter, 0);
    prefetchBriefingTasks(adapter, 0);
  },
  () => undefined,
);

const container = document.getElementById('root');
// Only the page's own language is parsed before the first render.
void loadBuiltInTexts(bootLocale).then(() => {
  if (!container) return;
  const root = createRoot(container);
  // Drawn in slices, between which the page takes the host's answers: the database chain moves on
  // while the shell is drawn instead of waiting for the whole of it.
  startTransition(() => {
    root.render(
      <StrictMode>
        <ErrorBoundary
          message={lookupText('shell.screenError.message', bootLocale)}
          actionLabel={lookupText('shell.screenError.reload', bootLocale)}
          onReload={() => location.reload()}
          className="screen-error-root"
        >
          <App adapter={adapter} userManager={createDesktopUserManager()} />
        </ErrorBoundary>
      </StrictMode>,
    );
  });
});
