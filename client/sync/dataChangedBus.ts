// Tells the screens which kinds of rows sync changed behind their backs.
import { reportFailure } from '../data/reportFailure';

export type DataChangedSource = 'pull' | 'remap' | 'needs-attention' | 'full-resync';

/** The pseudo entity type of the needs-attention entries. */
export const NEEDS_ATTENTION_TYPE = 'needs_attention';

export interface DataChangedEvent {
  readonly source: DataChangedSource;
  /** Sorted, distinct, never empty. */
  readonly entityTypes: readonly string[];
}

export type DataChangedListener = (event: DataChangedEvent) => void;

export interface DataChangedBus {
  emit(source: DataChangedSource, entityTypes: Iterable<string>): void;
  subscribe(listener: DataChangedListener): () => void;
}

export function createDataChangedBus(): DataChangedBus {
  const listeners: DataChangedListener[] = [];
  return {
    emit(source, entityTypes) {
      const types = [...new Set(entityTypes)].sort();
      if (types.length === 0) return;
      const event: DataChangedEvent = { source, entityTypes: types };
      for (const listener of [...listeners]) {
        try {
          listener(event);
        } catch (error) {
          // One screen's failure must not keep the others stale.
          reportFailure('a listener of changed data failed', error);
        }
      }
    },
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
  };
}
