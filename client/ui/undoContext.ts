import { createContext, useContext } from 'react';

/**
 * Shows the undo notice: the message, what Undo runs, and the id of the record Undo brings back
 * (so that the notice can go when the record comes back another way).
 */
export type UndoNotifier = (message: string, restore: () => Promise<unknown>, about?: string) => void;

/** Takes down the notice about this record, if it is the one on screen. */
export type UndoWithdrawer = (about: string) => void;

// The shell provides the notice; outside its provider there is nothing to show it on, so it does nothing.
export const UndoContext = createContext<UndoNotifier>(() => {});
export const UndoWithdrawContext = createContext<UndoWithdrawer>(() => {});

/** The page's undo notice, for screens that offer an undo after a delete. */
export function useUndo(): UndoNotifier {
  return useContext(UndoContext);
}

/** For screens that bring a record back without the notice's Undo (the trash). */
export function useWithdrawUndo(): UndoWithdrawer {
  return useContext(UndoWithdrawContext);
}
