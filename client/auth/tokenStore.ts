// The sign-in client's user and state store: the chunk store, with every stored record a JSON
// text. A record that cannot be read back (broken chunks, or text that is not JSON) counts as
// absent and is removed, so a damaged user reads as signed out instead of failing the start.
import type { StateStore } from 'oidc-client-ts';
import { MalformedRecordError, SecureChunkStore, type SecureStoreBackend } from './secureChunkStore';
import { reportFailure } from '../data/reportFailure';

function isJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export class TokenStore implements StateStore {
  readonly chunks: SecureChunkStore;

  constructor(backend: SecureStoreBackend) {
    this.chunks = new SecureChunkStore(backend);
  }

  async get(key: string): Promise<string | null> {
    let text: string | null;
    try {
      text = await this.chunks.get(key);
    } catch (error) {
      if (!(error instanceof MalformedRecordError)) throw error;
      text = '';
    }
    if (text === null || isJson(text)) return text;
    // Never the record's text in the log: it holds tokens.
    reportFailure('an unreadable sign-in record was removed', key);
    // A record that stays is found unreadable, and removed, at the next read.
    await this.chunks.remove(key).catch(() => undefined);
    return null;
  }

  set(key: string, value: string): Promise<void> {
    return this.chunks.set(key, value);
  }

  remove(key: string): Promise<string | null> {
    return this.chunks.remove(key);
  }

  getAllKeys(): Promise<string[]> {
    return this.chunks.getAllKeys();
  }
}
