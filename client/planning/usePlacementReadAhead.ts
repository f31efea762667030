// A drag's reads done while the card is still in the hand: when its drag starts, the card's
// presence and placement stamps are read, so that the drop writes at once instead of waiting a
// round trip behind the drop's own drawing. A change to the data since (a new reload token)
// throws the reading away and the move reads as usual.
import { useCallback, useLayoutEffect, useRef } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { prefetch, readKind, takeRead } from '../data/readAhead';
import { readPlacementAhead, type PlacementReadAhead } from '../tasks/model/taskRepository';

export interface PlacementReadAheads {
  /** Starts reading for the task whose drag started. */
  start(taskId: string): void;
  /** The reading for this task, once, when it is done and still current; else null. */
  take(taskId: string): PlacementReadAhead | null;
}

const kPlacement = readKind<PlacementReadAhead | null>('placement');

export function usePlacementReadAhead(adapter: DatabaseAdapter, reloadToken: number): PlacementReadAheads {
  const latest = useRef({ adapter, reloadToken });
  useLayoutEffect(() => {
    latest.current = { adapter, reloadToken };
  });

  const start = useCallback((taskId: string) => {
    const { adapter: from, reloadToken: token } = latest.current;
    // A failed reading is dropped: the move reads for itself then.
    prefetch(from, kPlacement, taskId, token, () => readPlacementAhead(from, taskId));
  }, []);

  const take = useCallback((taskId: string) => {
    const { adapter: from, reloadToken: token } = latest.current;
    return takeRead(from, kPlacement, taskId, token)?.arrived() ?? null;
  }, []);

  return { start, take };
}
