import { defineConfig } from 'vitest/config';

// The real program under its own Xvfb and WebKitWebDriver: slow, and one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.test.ts'],
    environment: 'node',
    // Deadlines for a hung run only: under load one program start can take a minute.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
    maxWorkers: 1,
  },
});
