// An editor's saves by themselves: after a pause in typing, at once when asked (a field losing
// focus), on close and when the page goes away. One save runs at a time; a change made during it
// runs it once more. A save refused for a cause the user can mend (a full disk, a read-only file)
// is tried again by itself until it goes through, also after its editor has closed: the item's
// autosave and its pending edit are kept by the pending-saves store until nothing of it waits.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import { saveBeforeLeaving } from '../host/pageLeave';
import { describeSaveFailure } from './databaseFailure';
import {
  dropPendingEntry,
  keepPendingEntry,
  pendingEntry,
  pendingFailure,
  setPendingFailure,
  subscribePendingSaves,
  type PendingEntry,
  type PendingFailure,
} from './pendingSaves';
import { reportFailure } from './reportFailure';

/** The pause after the last change before an editor saves: notes and meetings alike. */
export const NOTE_SAVE_DELAY_MS = 600;

/** How long a save refused for a full disk or a read-only file waits before it is tried again. */
export const AUTOSAVE_RETRY_MS = 2000;

/** Why the last save failed: the cause the user can mend, or `other`. */
export type AutosaveFailure = PendingFailure;

export interface AutosaveOptions {
  /** The item edited, as the pending-saves store keeps it ("note:<id>"). */
  readonly key: string;
  /** The item's own id, as lists name it. */
  readonly itemId: string;
  /** The pause after the last change before the save; `NOTE_SAVE_DELAY_MS` when not given. */
  readonly delayMs?: number;
  /** Whether anything waits to be saved. */
  readonly hasPending: () => boolean;
  /** Takes what is pending and stores it; on a failure it puts back what it took, then throws. */
  readonly saveOnce: () => Promise<void>;
  /** After every save that went through. */
  readonly onSaved: () => void;
  /** Logged with a failure. */
  readonly failureText: string;
}

export interface Autosave {
  /** Null, or why the last save failed. */
  readonly failure: AutosaveFailure | null;
  /** A change was made: the save waits for a pause. */
  readonly schedule: () => void;
  /** Saves what is pending now; answers once it is stored or its save failed. */
  readonly save: () => Promise<void>;
  /** Whether a save runs now. */
  readonly saving: () => boolean;
}

interface Machine {
  readonly schedule: () => void;
  readonly save: () => Promise<void>;
  readonly saving: () => boolean;
  /** An editor of the item opened. */
  readonly open: () => void;
  /** An editor of the item closed: its last save runs; a refused one goes on being tried. */
  readonly close: () => void;
  /** The open editor's options as of its latest drawing. */
  readonly use: (options: AutosaveOptions) => void;
}

function autosaveMachine(entry: PendingEntry, first: AutosaveOptions): Machine {
  let latest = first;
  const options = () => latest;
  // The run that saves, so that leaving the page can wait for it.
  let running: Promise<void> | null = null;
  let runAgain = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastFailure: AutosaveFailure | null = null;
  let editors = 0;
  let stopLeaveSave: (() => void) | null = null;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  // With no editor open and nothing left to store, the item is forgotten.
  const settle = () => {
    if (editors > 0 || running !== null || timer !== null || options().hasPending()) return;
    stopLeaveSave?.();
    stopLeaveSave = null;
    dropPendingEntry(entry);
  };

  const run = async () => {
    do {
      runAgain = false;
      try {
        await options().saveOnce();
        lastFailure = null;
        setPendingFailure(entry, null);
        options().onSaved();
      } catch (error) {
        const kind = describeSaveFailure(error) ?? 'other';
        // A disk that stays full is tried again and again: its first refusal is logged.
        if (kind !== lastFailure) reportFailure(options().failureText, error);
        lastFailure = kind;
        setPendingFailure(entry, kind);
        runAgain = false;
        // A change made meanwhile has its own timer.
        if (kind !== 'other' && timer === null) timer = setTimeout(() => void save(), AUTOSAVE_RETRY_MS);
      }
    } while (runAgain && options().hasPending());
    running = null;
    settle();
  };

  const save = (): Promise<void> => {
    stopTimer();
    if (!options().hasPending()) {
      const done = running ?? Promise.resolve();
      if (running === null) settle();
      return done;
    }
    if (running !== null) {
      runAgain = true;
      return running;
    }
    running = run();
    return running;
  };

  return {
    schedule: () => {
      stopTimer();
      timer = setTimeout(() => void save(), options().delayMs ?? NOTE_SAVE_DELAY_MS);
    },
    save,
    saving: () => running !== null,
    open: () => {
      editors += 1;
      keepPendingEntry(entry);
      // Leaving the page saves the item, also while no editor has it open.
      stopLeaveSave ??= saveBeforeLeaving(save);
    },
    close: () => {
      editors -= 1;
      void save();
    },
    use: (next) => {
      latest = next;
    },
  };
}

function machineOf(options: AutosaveOptions): Machine {
  const entry = pendingEntry(options.key, options.itemId);
  entry.saver ??= autosaveMachine(entry, options);
  return entry.saver as Machine;
}

export function useAutosave(options: AutosaveOptions): Autosave {
  const { key } = options;
  const [machine] = useState(() => machineOf(options));
  const failure = useSyncExternalStore(subscribePendingSaves, () => pendingFailure(key));
  useLayoutEffect(() => {
    machine.use(options);
  });

  // Closing the editor, and the page going away, save what is pending at once.
  useEffect(() => {
    machine.open();
    return () => machine.close();
  }, [machine]);

  return { failure, schedule: machine.schedule, save: machine.save, saving: machine.saving };
}
