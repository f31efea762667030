import { defineConfig } from 'vitest/config';

// The note typing benchmark: the real program under its own Xvfb. Prints figures, asserts nothing.
export default defineConfig({
  test: {
    include: ['bench/notes/*.bench.test.ts'],
    environment: 'node',
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
