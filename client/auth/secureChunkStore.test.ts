// The chunk store and the token store over the real credential commands (quorvane-bridge on a
// keyring of its own), with a backend wrapper that records the writes and can fail one.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostRejection } from '../host';
import { startBridgeHost, type BridgeHost } from '../test-support/bridge';
import {
  chunkCountKey,
  NativeSecureStore,
  SECURE_CHUNK_SIZE,
  SECURE_INDEX_KEY,
  SecureChunkStore,
  splitIntoChunks,
  type SecureStoreBackend,
} from './secureChunkStore';
import { TokenStore } from './tokenStore';

let host: BridgeHost;
beforeAll(() => {
  host = startBridgeHost(undefined, { keyring: true });
});
afterAll(() => host.close());

/** The real store, with every write recorded and the n-th write (from 1) failing when asked. */
class RecordingBackend implements SecureStoreBackend {
  readonly real = new NativeSecureStore();
  writes: string[] = [];
  failAtWrite: number | null = null;

  get(key: string) {
    return this.real.get(key);
  }
  async set(key: string, value: string) {
    this.writes.push(`set ${key}`);
    if (this.failAtWrite === this.writes.length) throw new HostRejection('Platform failure: the disk is full');
    await this.real.set(key, value);
  }
  async remove(key: string) {
    this.writes.push(`remove ${key}`);
    await this.real.remove(key);
  }
}

let backend: RecordingBackend;
let store: SecureChunkStore;
let key: string;
let n = 0;
beforeEach(() => {
  backend = new RecordingBackend();
  store = new SecureChunkStore(backend);
  key = `user:test-${++n}`;
});

const text = (units: number, fill = 'a') => fill.repeat(units);
const emoji = '\u{1F600}';

describe('values in chunks that fit one credential each', () => {
  it.each([
    { name: 'an empty value is one empty chunk', value: '', chunks: 1 },
    { name: 'exactly the chunk size is one chunk', value: text(SECURE_CHUNK_SIZE), chunks: 1 },
    { name: 'one unit over is two chunks', value: text(SECURE_CHUNK_SIZE + 1), chunks: 2 },
    { name: 'five chunks', value: text(SECURE_CHUNK_SIZE * 4 + 7), chunks: 5 },
    { name: 'a surrogate pair across the boundary stays whole', value: text(SECURE_CHUNK_SIZE - 1) + emoji + 'z', chunks: 2 },
    { name: 'Persian text', value: 'سلام '.repeat(600), chunks: 3 },
  ])('$name', async ({ value, chunks }) => {
    await store.set(key, value);
    expect(await store.get(key)).toBe(value);
    expect(await backend.real.get(chunkCountKey(key))).toBe(`${chunks}:1`);
    expect(backend.writes.filter((w) => w.startsWith(`set ${key}.1.`))).toHaveLength(chunks);
    expect(await store.getAllKeys()).toContain(key);
  });

  it('never splits a surrogate pair', () => {
    const pieces = splitIntoChunks(text(3) + emoji + emoji, 4);
    expect(pieces).toEqual(['aaa', emoji + emoji]);
    expect(pieces.join('')).toBe(text(3) + emoji + emoji);
  });

  it('a shrink from five chunks to two leaves only the two new chunks', async () => {
    await store.set(key, text(SECURE_CHUNK_SIZE * 5, 'x'));
    await store.set(key, text(SECURE_CHUNK_SIZE + 10, 'y'));
    expect(await store.get(key)).toBe(text(SECURE_CHUNK_SIZE + 10, 'y'));
    expect(await backend.real.get(chunkCountKey(key))).toBe('2:2');
    for (let i = 0; i < 5; i++) expect(await backend.real.get(`${key}.1.${i}`)).toBeNull();
    expect(await backend.real.get(`${key}.2.2`)).toBeNull();
    // Written once: adding to the index happens only for a new key.
    expect(backend.writes.filter((w) => w === `set ${SECURE_INDEX_KEY}`)).toHaveLength(1);
  });

  it('a write that fails after its second chunk leaves the old value whole', async () => {
    const old = text(SECURE_CHUNK_SIZE * 3, 'o');
    await store.set(key, old);
    backend.writes = [];
    backend.failAtWrite = 3;
    await expect(store.set(key, text(SECURE_CHUNK_SIZE * 4, 'n'))).rejects.toThrow('Platform failure: the disk is full');
    expect(backend.writes).toEqual([`set ${key}.2.0`, `set ${key}.2.1`, `set ${key}.2.2`]);
    expect(await store.get(key)).toBe(old);
    expect(await backend.real.get(chunkCountKey(key))).toBe('3:1');

    // The next write completes and removes the old chunks.
    backend.failAtWrite = null;
    await store.set(key, 'short');
    expect(await store.get(key)).toBe('short');
    for (let i = 0; i < 3; i++) expect(await backend.real.get(`${key}.1.${i}`)).toBeNull();
  });

  it('reads a record written with plain counts and replaces it', async () => {
    await backend.real.set(chunkCountKey(key), '2');
    await backend.real.set(`${key}.0`, 'ab');
    await backend.real.set(`${key}.1`, 'cd');
    expect(await store.get(key)).toBe('abcd');
    await store.set(key, 'e');
    expect(await store.get(key)).toBe('e');
    expect(await backend.real.get(`${key}.0`)).toBeNull();
  });

  it('removes every chunk, the count and the index entry; a key never stored writes nothing', async () => {
    await store.set(key, text(SECURE_CHUNK_SIZE + 1));
    expect(await store.remove(key)).toBe(text(SECURE_CHUNK_SIZE + 1));
    expect(await store.get(key)).toBeNull();
    expect(await backend.real.get(`${key}.1.0`)).toBeNull();
    expect(await store.getAllKeys()).not.toContain(key);

    backend.writes = [];
    expect(await store.remove('never-stored')).toBeNull();
    expect(backend.writes).toEqual([]);
  });
});

describe('the token store', () => {
  it.each([
    { name: 'a count that is not a number', write: async (k: string) => backend.real.set(chunkCountKey(k), 'lots') },
    {
      name: 'a missing chunk',
      write: async (k: string) => {
        await backend.real.set(chunkCountKey(k), '2:1');
        await backend.real.set(`${k}.1.0`, '{"a":');
      },
    },
    { name: 'a record that is not JSON', write: async (k: string) => new SecureChunkStore(backend.real).set(k, '{"access_token":"t"') },
  ])('counts $name as absent and removes it', async ({ write }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await write(key);
    const tokens = new TokenStore(backend);
    expect(await tokens.get(key)).toBeNull();
    expect(await backend.real.get(chunkCountKey(key))).toBeNull();
    // The log names the record, never its text.
    expect(JSON.stringify(warn.mock.calls)).not.toContain('access_token');
    warn.mockRestore();
  });

  it('hands a store failure on unchanged', async () => {
    const failing: SecureStoreBackend = {
      get: () => Promise.reject(new HostRejection("Couldn't access platform storage: the keyring is locked")),
      set: () => Promise.resolve(),
      remove: () => Promise.resolve(),
    };
    await expect(new TokenStore(failing).get(key)).rejects.toThrow("Couldn't access platform storage: the keyring is locked");
  });
});
