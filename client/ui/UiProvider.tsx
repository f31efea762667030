import type { ReactNode } from 'react';
import { I18nProvider } from 'react-aria-components';

export type UiLocale = 'en' | 'fa';

// The widgets take their reading direction and calendar from this locale id; Persian
// keeps Latin digits like the rest of the page.
const kitLocaleIds: Readonly<Record<UiLocale, string>> = {
  en: 'en-US',
  fa: 'fa-IR-u-ca-persian-nu-latn',
};

export function kitLocaleId(locale: UiLocale): string {
  return kitLocaleIds[locale];
}

/** Gives every widget below it the page's language and direction. */
export function UiProvider({ locale, children }: { locale: UiLocale; children: ReactNode }) {
  return <I18nProvider locale={kitLocaleId(locale)}>{children}</I18nProvider>;
}
