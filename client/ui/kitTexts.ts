import { useLocale } from 'react-aria-components';

// The kit's own accessible names (buttons inside its widgets), in the kit's language.
export interface KitTexts {
  readonly clear: string;
  readonly openCalendar: string;
  readonly showOptions: string;
  readonly pickTime: string;
  readonly hour: string;
  readonly minute: string;
  readonly setTime: string;
}

const kitTexts: Readonly<Record<'en' | 'fa', KitTexts>> = {
  en: {
    clear: 'Clear',
    openCalendar: 'Open the calendar',
    showOptions: 'Show the choices',
    pickTime: 'Choose the time',
    hour: 'Hour',
    minute: 'Minute',
    setTime: 'Set the time',
  },
  fa: {
    clear: 'پاک کردن',
    openCalendar: 'باز کردن تقویم',
    showOptions: 'نمایش گزینه‌ها',
    pickTime: 'انتخاب ساعت',
    hour: 'ساعت',
    minute: 'دقیقه',
    setTime: 'ثبت ساعت',
  },
};

export function useKitTexts(): KitTexts {
  const { locale } = useLocale();
  return locale.startsWith('fa') ? kitTexts.fa : kitTexts.en;
}
