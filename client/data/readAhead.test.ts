// The read cache's rule: one reading per kind and database, found only for its item and token,
// taken once, and forgotten when it fails or a newer one replaces it.
import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from './adapter';
import { dropRead, heldRead, prefetch, readKind, takeRead } from './readAhead';

const kSteps = readKind<string[]>('steps');
const kLinks = readKind<string[]>('links');
const database = () => ({}) as DatabaseAdapter;

describe('the read cache', () => {
  it.each([
    { asked: 'its item and token', id: 'a', token: 1, kind: kSteps, other: false, found: true },
    { asked: 'another item', id: 'b', token: 1, kind: kSteps, other: false, found: false },
    { asked: 'another token', id: 'a', token: 2, kind: kSteps, other: false, found: false },
    { asked: 'another kind', id: 'a', token: 1, kind: kLinks, other: false, found: false },
    { asked: 'another database', id: 'a', token: 1, kind: kSteps, other: true, found: false },
  ])('finds a reading when asked for $asked: $found', async ({ id, token, kind, other, found }) => {
    const adapter = database();
    const entry = prefetch(adapter, kSteps, 'a', 1, () => Promise.resolve(['Pack']));
    expect(heldRead(other ? database() : adapter, kind, id, token)).toBe(found ? entry : null);
    expect(entry.arrived()).toBeNull();
    await entry.answer;
    expect(entry.arrived()).toEqual(['Pack']);
  });

  it('is taken once, and a take for another item drops it too', () => {
    const adapter = database();
    const entry = prefetch(adapter, kSteps, 'a', 1, () => Promise.resolve([]));
    expect(takeRead(adapter, kSteps, 'a', 1)).toBe(entry);
    expect(takeRead(adapter, kSteps, 'a', 1)).toBeNull();
    prefetch(adapter, kSteps, 'a', 1, () => Promise.resolve([]));
    expect(takeRead(adapter, kSteps, 'b', 1)).toBeNull();
    expect(heldRead(adapter, kSteps, 'a', 1)).toBeNull();
  });

  it('keeps the newest reading of a kind: an older one dropped leaves it', () => {
    const adapter = database();
    const older = prefetch(adapter, kSteps, 'a', 1, () => Promise.resolve([]));
    const newer = prefetch(adapter, kSteps, 'b', 1, () => Promise.resolve([]));
    expect(heldRead(adapter, kSteps, 'a', 1)).toBeNull();
    older.drop();
    expect(heldRead(adapter, kSteps, 'b', 1)).toBe(newer);
    dropRead(adapter, kSteps);
    expect(heldRead(adapter, kSteps, 'b', 1)).toBeNull();
  });

  it('forgets a reading that failed, so the screen reads for itself', async () => {
    const adapter = database();
    const entry = prefetch(adapter, kSteps, 'a', 1, () => Promise.reject(new Error('disk')));
    expect(heldRead(adapter, kSteps, 'a', 1)).toBe(entry);
    await expect(entry.answer).rejects.toThrow('disk');
    expect(heldRead(adapter, kSteps, 'a', 1)).toBeNull();
  });
});
