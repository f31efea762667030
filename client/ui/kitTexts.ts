import { useLocale } from 'react-aria-components';

// The kit's own accessible names (buttons inside its widgets), in the kit's language.
export interface KitTexts {
  readonly clear: string;
  readonly openCalendar: string;
  readonly showOptions: string;
}

const kitTexts: Readonly<Record<'en' | 'fa', KitTexts>> = {
  en: { clear: 'Clear', openCalendar: 'Open the calendar', showOptions: 'Show the choices' },
  fa: { clear: 'پاک کردن', openCalendar: 'باز کردن تقویم', showOptions: 'نمایش گزینه‌ها' },
};

export function useKitTexts(): KitTexts {
  const { locale } = useLocale();
  return locale.startsWith('fa') ? kitTexts.fa : kitTexts.en;
}
