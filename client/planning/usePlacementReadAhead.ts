// A drag's reads done while the card is still in the hand: when its drag starts, the card's
// presence and placement stamps are read, so that the drop writes at once instead of waiting a
// round trip behind the drop's own drawing. A change to the data since (a new reload token)
// throws the reading away and the move reads as usual.
import { useCallback, useLayoutEffect, useRef } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { readPlacementAhead, type PlacementReadAhead } from '../tasks/model/taskRepository';

export interface PlacementReadAheads {
  /** Starts reading for the task whose drag started. */
  start(taskId: string): void;
  /** The reading for this task, once, when it is done and still current; else null. */
  take(taskId: string): PlacementReadAhead | null;
}

export function usePlacementReadAhead(adapter: DatabaseAdapter, reloadToken: number): PlacementReadAheads {
  const latest = useRef({ adapter, reloadToken });
  useLayoutEffect(() => {
    latest.current = { adapter, reloadToken };
  });
  const held = useRef<{ readonly token: number; readonly ahead: PlacementReadAhead } | null>(null);
  const request = useRef(0);

  const start = useCallback((taskId: string) => {
    request.current += 1;
    const mine = request.current;
    const { adapter: from, reloadToken: token } = latest.current;
    held.current = null;
    readPlacementAhead(from, taskId).then(
      (ahead) => {
        if (mine !== request.current || ahead === null || latest.current.adapter !== from) return;
        held.current = { token, ahead };
      },
      // The move reads for itself then.
      () => undefined,
    );
  }, []);

  const take = useCallback((taskId: string) => {
    const found = held.current;
    held.current = null;
    request.current += 1;
    if (found === null || found.ahead.taskId !== taskId || found.token !== latest.current.reloadToken) return null;
    return found.ahead;
  }, []);

  return { start, take };
}
