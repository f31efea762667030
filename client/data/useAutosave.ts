// An editor's saves by themselves: after a pause in typing, at once when asked (a field losing
// focus), on close and when the page goes away. One save runs at a time; a change made during it
// runs it once more. A save refused for a cause the user can mend (a full disk, a read-only file)
// is tried again by itself until it goes through.
import { useEffect, useLayoutEffect, useState } from 'react';
import { saveBeforeLeaving } from '../host/pageLeave';
import { describeSaveFailure, type SaveFailure } from './databaseFailure';
import { reportFailure } from './reportFailure';

/** How long a save refused for a full disk or a read-only file waits before it is tried again. */
export const AUTOSAVE_RETRY_MS = 2000;

/** Why the last save failed: the cause the user can mend, or `other`. */
export type AutosaveFailure = SaveFailure | 'other';

export interface AutosaveOptions {
  /** The pause after the last change before the save. */
  readonly delayMs: number;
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
  /** The editor closed: its last save runs, and a refused one is not tried again. */
  readonly close: () => void;
  readonly open: () => void;
  /** The editor's options as of its latest drawing. */
  readonly use: (options: AutosaveOptions) => void;
}

function autosaveMachine(first: AutosaveOptions, showFailure: (failure: AutosaveFailure | null) => void): Machine {
  let latest = first;
  const options = () => latest;
  // The run that saves, so that leaving the page can wait for it.
  let running: Promise<void> | null = null;
  let runAgain = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastFailure: AutosaveFailure | null = null;
  let closed = false;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const run = async () => {
    do {
      runAgain = false;
      try {
        await options().saveOnce();
        lastFailure = null;
        showFailure(null);
        options().onSaved();
      } catch (error) {
        const kind = describeSaveFailure(error) ?? 'other';
        // A disk that stays full is tried again and again: its first refusal is logged.
        if (kind !== lastFailure) reportFailure(options().failureText, error);
        lastFailure = kind;
        showFailure(kind);
        runAgain = false;
        // A change made meanwhile has its own timer; a closed editor is not tried again.
        if (kind !== 'other' && timer === null && !closed) timer = setTimeout(() => void save(), AUTOSAVE_RETRY_MS);
      }
    } while (runAgain && options().hasPending());
    running = null;
  };

  const save = (): Promise<void> => {
    stopTimer();
    if (!options().hasPending()) return running ?? Promise.resolve();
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
      timer = setTimeout(() => void save(), options().delayMs);
    },
    save,
    saving: () => running !== null,
    close: () => {
      closed = true;
      void save();
    },
    open: () => {
      closed = false;
    },
    use: (next) => {
      latest = next;
    },
  };
}

export function useAutosave(options: AutosaveOptions): Autosave {
  const [failure, setFailure] = useState<AutosaveFailure | null>(null);
  const [machine] = useState(() => autosaveMachine(options, setFailure));
  useLayoutEffect(() => {
    machine.use(options);
  });

  // Closing the editor, and the page going away, save what is pending at once.
  useEffect(() => {
    machine.open();
    const stop = saveBeforeLeaving(machine.save);
    return () => {
      stop();
      machine.close();
    };
  }, [machine]);

  return { failure, schedule: machine.schedule, save: machine.save, saving: machine.saving };
}
