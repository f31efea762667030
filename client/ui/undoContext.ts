import { createContext, useContext } from 'react';

/** Shows the undo notice: the message, and what Undo runs. */
export type UndoNotifier = (message: string, restore: () => Promise<unknown>) => void;

// The shell provides the notice; outside its provider there is nothing to show it on, so it does nothing.
export const UndoContext = createContext<UndoNotifier>(() => {});

/** The page's undo notice, for screens that offer an undo after a delete. */
export function useUndo(): UndoNotifier {
  return useContext(UndoContext);
}
