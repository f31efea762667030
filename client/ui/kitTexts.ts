import type { Announcements, ScreenReaderInstructions } from '@dnd-kit/core';
import { useTranslator } from '../i18n/translator';

// The kit's own texts (buttons inside its widgets, placeholders, empty lists), through the translator,
// so a Persian page never shows the underlying library's English.
export interface KitTexts {
  readonly clear: string;
  readonly openCalendar: string;
  readonly showOptions: string;
  readonly pickTime: string;
  readonly hour: string;
  readonly minute: string;
  readonly setTime: string;
  readonly selectPlaceholder: string;
}

export function useKitTexts(): KitTexts {
  const { t } = useTranslator();
  return {
    clear: t('kit.clear'),
    openCalendar: t('kit.openCalendar'),
    showOptions: t('kit.showOptions'),
    pickTime: t('kit.pickTime'),
    hour: t('kit.hour'),
    minute: t('kit.minute'),
    setTime: t('kit.setTime'),
    selectPlaceholder: t('kit.selectPlaceholder'),
  };
}

/** What a drag says to assistive technology, in the page's language (the library's own is English). */
export function useDragTexts(instructions?: string): {
  readonly screenReaderInstructions: ScreenReaderInstructions;
  readonly announcements: Announcements;
} {
  const { t } = useTranslator();
  return {
    screenReaderInstructions: { draggable: instructions ?? t('kit.drag.instructions') },
    announcements: {
      onDragStart: () => t('kit.drag.pickedUp'),
      onDragOver: ({ over }) => (over ? t('kit.drag.over') : undefined),
      onDragEnd: () => t('kit.drag.dropped'),
      onDragCancel: () => t('kit.drag.cancelled'),
    },
  };
}
