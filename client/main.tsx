import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { localeDirection, localeIntlId, setSuiteLocale } from './i18n/locale';
import { createDesktopUserManager } from './auth/signIn';
import { App, bootLocale } from './shell/Root';
import { applyPageLocale } from './shell/startup';
import './styles/index.css';

// The page's language is fixed here, before the first render, for the life of the page.
setSuiteLocale(localeIntlId[bootLocale]);
applyPageLocale(document, bootLocale, localeDirection[bootLocale]);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App userManager={createDesktopUserManager()} />
    </StrictMode>,
  );
}
