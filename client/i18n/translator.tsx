// The page-wide translator: the root provides one made from the page's locale and the user's
// overrides; every screen reads it with useTranslator.

import { createContext, useContext, useMemo, type ReactNode } from 'react';
import type { Locale } from './locale';
import { createTranslator, NO_OVERRIDES, type TextOverrides, type Translator } from './textLookup';

export {
  createTranslator,
  fillPlaceholders,
  hasTextKey,
  layoutVariantKey,
  listPlaceholders,
  installPersianTexts,
  loadBuiltInTexts,
  lookupText,
  NO_OVERRIDES,
  PLACEHOLDER_PATTERN,
  pluralKey,
  shippedTexts,
} from './textLookup';
export type {
  LayoutVariantBase,
  OverrideTexts,
  PluralBase,
  ShippedText,
  TextKey,
  TextOverrides,
  TextParams,
  Translator,
} from './textLookup';

export const TranslatorContext = createContext<Translator>(createTranslator('en'));

export interface TranslatorProviderProps {
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
  readonly children?: ReactNode;
}

export function TranslatorProvider({ locale, overrides = NO_OVERRIDES, children }: TranslatorProviderProps) {
  // Remade only when the locale or the overrides change: lookups run on every render.
  const translator = useMemo(() => createTranslator(locale, overrides), [locale, overrides]);
  return <TranslatorContext.Provider value={translator}>{children}</TranslatorContext.Provider>;
}

export function useTranslator(): Translator {
  return useContext(TranslatorContext);
}
