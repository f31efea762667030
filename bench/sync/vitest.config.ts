import { defineConfig } from 'vitest/config';

// The sync benchmark: real hosts through quorvane-bridge against the test sync server. Prints figures, asserts nothing.
export default defineConfig({
  test: {
    include: ['bench/sync/*.bench.test.ts'],
    environment: 'node',
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
