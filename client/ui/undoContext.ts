import { createContext, useContext } from 'react';

/** Shows the undo notice: the message, and what Undo runs. */
export type UndoNotifier = (message: string, restore: () => Promise<unknown>) => void;

// Outside a provider there is nothing to show the notice on, so it does nothing.
export const UndoContext = createContext<UndoNotifier>(() => {});

/** The page's undo notice, for screens that offer an undo; the shell shows it. */
export function useUndo(): UndoNotifier {
  return useContext(UndoContext);
}
