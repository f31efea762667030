// A move into a guarded lane (blocked, follow-up) waits for its sheet: the move is planned with
// the sheet's answer and shown only once its writes are stored.
import { useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { placementsOf, planDrop } from '../tasks/model/planDrop';
import { findCard, type BoardLanes, type GuardAnswer } from '../tasks/model/boardLanes';
import { applyPlacements } from '../tasks/model/taskRepository';
import { FollowUpSheet } from '../tasks/screens/FollowUpSheet';
import { WaitingOnSheet } from '../tasks/screens/WaitingOnSheet';
import type { MoveWithRollback } from './useMoveWithRollback';

/** The card waiting for its sheet, and the guarded lane it goes to. */
export interface GuardedMove {
  readonly taskId: string;
  readonly lane: 'blocked' | 'follow_up';
}

export function useLaneGuard(
  board: MoveWithRollback<BoardLanes>,
  adapter: DatabaseAdapter,
  today: string,
  onWrote: () => void,
) {
  const [guard, setGuard] = useState<GuardedMove | null>(null);
  const lanes = board.shown;

  const confirm = async (answer: GuardAnswer) => {
    const current = board.current();
    const open = guard;
    if (current === null || open === null) return;
    const found = findCard(current, open.taskId);
    const plan = found
      ? planDrop(
          current,
          { fromLane: found.lane, fromIndex: found.index, toLane: open.lane, toIndex: current[open.lane].length },
          today,
          answer,
        )
      : null;
    if (!plan) {
      setGuard(null);
      return;
    }
    // The screen changes only once the writes are stored; a failure rejects to the sheet.
    await board.write(async () => {
      await applyPlacements(adapter, placementsOf(plan.writes));
      board.show(plan.lanes);
      setGuard(null);
      board.setMoveError(null);
      onWrote();
    });
  };

  let sheet: ReactNode = null;
  if (guard !== null && lanes !== null) {
    const found = findCard(lanes, guard.taskId);
    const card = found ? lanes[found.lane][found.index] : undefined;
    sheet =
      guard.lane === 'follow_up' ? (
        <FollowUpSheet
          today={today}
          onConfirm={(choice) =>
            confirm({ to: 'follow_up', resurfaceDate: choice.resurface_date, reviewInterval: choice.review_interval })
          }
          onCancel={() => setGuard(null)}
        />
      ) : (
        <WaitingOnSheet
          initialText={card?.waiting_on ?? null}
          onConfirm={(text) => confirm({ to: 'blocked', waitingOn: text })}
          onCancel={() => setGuard(null)}
        />
      );
  }

  return { open: setGuard, sheet };
}
