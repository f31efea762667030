// The open action items of the review day, reloaded with the data.
import { useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { listOpenActionItems, type OpenActionItem } from './actionItemRepository';
import { reportFailure } from '../data/reportFailure';

export function useOpenActionItems(
  adapter: DatabaseAdapter,
  reviewDay: LocalDate | null,
  timeZone: string,
  reloadToken: unknown,
): readonly OpenActionItem[] {
  const [items, setItems] = useState<readonly OpenActionItem[]>([]);
  const request = useRef(0);
  useEffect(() => {
    const number = ++request.current;
    if (reviewDay === null) return;
    listOpenActionItems(adapter, reviewDay, timeZone).then(
      (loaded) => {
        if (number === request.current) setItems(loaded);
      },
      // The review goes on without its meetings section.
      (error: unknown) => reportFailure('failed to load the unsorted action items', error),
    );
  }, [adapter, reviewDay, timeZone, reloadToken]);
  return items;
}
