// Long values over a credential store whose entries are small: each value is split into
// chunks that each fit one credential, with a count entry that says which chunks make it up.
import { hostErrorCode, invoke, listen, type Unlisten } from '../host';

/** One text per key; the desktop's credential store through the host. */
export interface SecureStoreBackend {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
}

/** The host's secure-storage commands, one credential per key. */
export class NativeSecureStore implements SecureStoreBackend {
  get(key: string): Promise<string | null> {
    return invoke<string | null>('secure_storage_get', { account: key });
  }
  async set(key: string, value: string): Promise<void> {
    await invoke('secure_storage_set', { account: key, value });
  }
  async remove(key: string): Promise<void> {
    await invoke('secure_storage_remove', { account: key });
  }
}

/** The host's event when the credential store, found locked by one of its commands, was unlocked. */
export const CREDENTIAL_STORE_UNLOCKED_EVENT = 'keyring://unlocked';

/** Calls `onUnlocked` each time the host says the credential store it found locked was unlocked. */
export function onCredentialStoreUnlocked(onUnlocked: () => void): Promise<Unlisten> {
  return listen(CREDENTIAL_STORE_UNLOCKED_EVENT, () => onUnlocked());
}

/** UTF-16 code units per chunk: the credential store's limit for one value. */
export const SECURE_CHUNK_SIZE = 1280;
export const SECURE_INDEX_KEY = '__secure_state_store_index__';

/**
 * Where a value's chunks are. "n" (chunks K.0 … K.n-1) is how a count entry written without
 * generations reads; every write here stores "n:g" with its chunks under K.g.0 … K.g.n-1, so a
 * write can put its chunks beside the old ones and switch to them with the count alone.
 */
interface ChunkCount {
  readonly chunks: number;
  readonly generation: number;
}

export const chunkCountKey = (key: string): string => `${key}.count`;

export function chunkKey(key: string, count: ChunkCount, index: number): string {
  return count.generation === 0 ? `${key}.${index}` : `${key}.${count.generation}.${index}`;
}

/** The count entry's text read back; null when it is not one this store writes. */
export function parseChunkCount(text: string): ChunkCount | null {
  const match = /^(\d{1,6})(?::(\d{1,9}))?$/.exec(text);
  if (!match) return null;
  const chunks = Number(match[1]);
  const generation = match[2] === undefined ? 0 : Number(match[2]);
  if (chunks < 1 || (match[2] !== undefined && generation < 1)) return null;
  return { chunks, generation };
}

/** `value` in pieces of at most SECURE_CHUNK_SIZE units that never split a surrogate pair. */
export function splitIntoChunks(value: string, size = SECURE_CHUNK_SIZE): string[] {
  const chunks: string[] = [];
  let start = 0;
  do {
    let end = Math.min(start + size, value.length);
    const last = value.charCodeAt(end - 1);
    if (end < value.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    chunks.push(value.slice(start, end));
    start = end;
  } while (start < value.length);
  return chunks;
}

/** A stored value that cannot be read as this store wrote it: its count or a chunk is wrong. */
export class MalformedRecordError extends Error {
  constructor(readonly key: string) {
    super(`the stored record ${key} is malformed`);
    this.name = 'MalformedRecordError';
  }
}

export class SecureChunkStore {
  constructor(private readonly backend: SecureStoreBackend) {}

  private async readCount(key: string): Promise<ChunkCount | null | 'malformed'> {
    const text = await this.backend.get(chunkCountKey(key));
    if (text === null) return null;
    return parseChunkCount(text) ?? 'malformed';
  }

  /** The value, or null when none is stored. Throws MalformedRecordError for a broken record. */
  async get(key: string): Promise<string | null> {
    const count = await this.readCount(key);
    if (count === null) return null;
    if (count === 'malformed') throw new MalformedRecordError(key);
    let value = '';
    for (let i = 0; i < count.chunks; i++) {
      const chunk = await this.backend.get(chunkKey(key, count, i));
      if (chunk === null) throw new MalformedRecordError(key);
      value += chunk;
    }
    return value;
  }

  /**
   * Stores the chunks under a new generation, then switches the count to them, then removes
   * the old chunks: a failure part-way leaves the previous value readable, never a mix.
   */
  async set(key: string, value: string): Promise<void> {
    const old = await this.readCount(key);
    const previous = old === null || old === 'malformed' ? null : old;
    const count: ChunkCount = { chunks: 0, generation: (previous?.generation ?? 0) + 1 };
    const chunks = splitIntoChunks(value);
    for (const [i, chunk] of chunks.entries()) await this.backend.set(chunkKey(key, count, i), chunk);
    await this.backend.set(chunkCountKey(key), `${chunks.length}:${count.generation}`);
    // The new value stands; old chunks left behind are removed by the next write.
    if (previous !== null) await this.removeChunks(key, previous).catch(() => undefined);
    if (old === null) await this.addToIndex(key);
  }

  /** Removes the value; the old text, or null when none was stored (then nothing is written). */
  async remove(key: string): Promise<string | null> {
    const count = await this.readCount(key);
    if (count === null) return null;
    let old: string | null = null;
    if (count !== 'malformed') {
      old = await this.get(key).catch((error: unknown) => {
        if (error instanceof MalformedRecordError) return null;
        throw error;
      });
      await this.removeChunks(key, count);
    }
    await this.backend.remove(chunkCountKey(key));
    await this.removeFromIndex(key);
    return old;
  }

  /** Every key stored through this store, in the order first stored. */
  async getAllKeys(): Promise<string[]> {
    const text = await this.backend.get(SECURE_INDEX_KEY);
    if (text === null) return [];
    try {
      const keys: unknown = JSON.parse(text);
      return Array.isArray(keys) ? keys.filter((k): k is string => typeof k === 'string') : [];
    } catch {
      return [];
    }
  }

  async addToIndex(key: string): Promise<void> {
    const keys = await this.getAllKeys();
    if (keys.includes(key)) return;
    await this.backend.set(SECURE_INDEX_KEY, JSON.stringify([...keys, key]));
  }

  async removeFromIndex(key: string): Promise<void> {
    const keys = await this.getAllKeys();
    await this.backend.set(SECURE_INDEX_KEY, JSON.stringify(keys.filter((k) => k !== key)));
  }

  private async removeChunks(key: string, count: ChunkCount): Promise<void> {
    for (let i = 0; i < count.chunks; i++) await this.backend.remove(chunkKey(key, count, i));
  }
}

// The credential store is missing, locked or failing (the host names it so), so nothing can be
// signed in until the user fixes it.
export function isCredentialStoreFailure(error: unknown): boolean {
  return hostErrorCode(error) === 'unavailable';
}
