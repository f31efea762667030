import { describe, expect, it } from 'vitest';
import { createUuidV7Source, newUuidV7 } from './uuid';

const kUuidV7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** The millisecond and counter fields an id carries. */
function fieldsOf(id: string): { ms: number; seq: number } {
  const hex = id.replaceAll('-', '');
  return { ms: parseInt(hex.slice(0, 12), 16), seq: parseInt(hex.slice(13, 16), 16) };
}

describe('newUuidV7', () => {
  it('writes version 7 and the variant bits in lower-case 8-4-4-4-12 text', () => {
    for (let i = 0; i < 200; i += 1) expect(newUuidV7()).toMatch(kUuidV7);
  });

  it('lays out time, counter and random bytes as the format says', () => {
    const random = Uint8Array.from([0xa0, 0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xb9]);
    const source = createUuidV7Source({ now: () => 0x0190_a5b2_c3d4, randomBytes: () => random });
    // r1 = ff keeps its low six bits under the variant; r2..r8 follow; r0 and r9 are unused.
    expect(source.newUuidV7()).toBe('0190a5b2-c3d4-7000-bf01-020304050607');
    expect(source.newUuidV7()).toBe('0190a5b2-c3d4-7001-bf01-020304050607');
  });

  it('borrows the next millisecond after 4096 ids in one, and all sort in creation order', () => {
    const source = createUuidV7Source({ now: () => 1_718_000_000_000 });
    const ids = Array.from({ length: 4097 }, () => source.newUuidV7());
    expect(ids.slice(0, 4096).map(fieldsOf)).toEqual(Array.from({ length: 4096 }, (_, seq) => ({ ms: 1_718_000_000_000, seq })));
    expect(fieldsOf(ids[4096] as string)).toEqual({ ms: 1_718_000_000_001, seq: 0 });
    expect([...ids].sort()).toEqual(ids);
  });

  it('never goes back when the wall clock does', () => {
    let now = 1_718_000_010_000;
    const source = createUuidV7Source({ now: () => now });
    const first = source.newUuidV7();
    now -= 10_000;
    const second = source.newUuidV7();
    expect(second > first).toBe(true);
    expect(fieldsOf(second)).toEqual({ ms: 1_718_000_010_000, seq: 1 });
    now = 1_718_000_020_000;
    expect(fieldsOf(source.newUuidV7())).toEqual({ ms: 1_718_000_020_000, seq: 0 });
  });

  it('draws fresh randomness for every id', () => {
    // Sources on one stopped clock give ids with equal time and counter fields,
    // so only the random bits can tell them apart.
    const ids = new Set(Array.from({ length: 1000 }, () => createUuidV7Source({ now: () => 1_718_000_000_000 }).newUuidV7()));
    expect(ids.size).toBe(1000);
  });
});
