// The open action items of the review day, reloaded with the data.
import { useCallback } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { useLatestLoad } from '../data/useLatestLoad';
import { listOpenActionItems, type OpenActionItem } from './actionItemRepository';

const kNone: readonly OpenActionItem[] = [];

export function useOpenActionItems(
  adapter: DatabaseAdapter,
  reviewDay: LocalDate | null,
  timeZone: string,
  reloadToken: number,
): readonly OpenActionItem[] {
  const load = useCallback(
    async () => (reviewDay === null ? kNone : listOpenActionItems(adapter, reviewDay, timeZone)),
    [adapter, reviewDay, timeZone],
  );
  // The review goes on without its meetings section when the load fails.
  return useLatestLoad(load, reloadToken, 'failed to load the unsorted action items').value ?? kNone;
}
