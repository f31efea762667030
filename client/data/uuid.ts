// UUID version 7: 48 bits of creation time, a 12-bit counter, 62 random bits,
// so the ids one page makes sort in creation order.

export interface UuidV7Source {
  /** A new lower-case UUID version 7 text. */
  newUuidV7(): string;
  /** The millisecond value of the next id; advances the counter. */
  nextUuidV7Time(): number;
}

export interface UuidV7Options {
  now?: () => number;
  randomBytes?: (count: number) => Uint8Array;
}

function cryptoRandomBytes(count: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(count));
}

/** A source with its own time and counter state; the page shares one. */
export function createUuidV7Source(options: UuidV7Options = {}): UuidV7Source {
  const now = options.now ?? Date.now;
  const randomBytes = options.randomBytes ?? cryptoRandomBytes;
  let lastMs = 0;
  let seq = 0;

  function nextUuidV7Time(): number {
    const wall = now();
    if (wall > lastMs) {
      lastMs = wall;
      seq = 0;
    } else {
      seq = (seq + 1) % 4096;
      // A full counter borrows the next millisecond, so ids never go back.
      if (seq === 0) lastMs += 1;
    }
    return lastMs;
  }

  function newUuidV7(): string {
    const ms = nextUuidV7Time();
    const random = randomBytes(10);
    const bytes = new Uint8Array(16);
    let time = ms;
    for (let i = 5; i >= 0; i -= 1) {
      bytes[i] = time % 256;
      time = Math.floor(time / 256);
    }
    bytes[6] = 0x70 | (seq >> 8);
    bytes[7] = seq & 0xff;
    bytes[8] = 0x80 | ((random[1] ?? 0) & 0x3f);
    for (let i = 9; i < 16; i += 1) bytes[i] = random[i - 7] ?? 0;
    const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  }

  return { newUuidV7, nextUuidV7Time };
}

const pageSource = createUuidV7Source();

/** A new UUID version 7 text from the page-wide source. */
export function newUuidV7(): string {
  return pageSource.newUuidV7();
}
