import { defineConfig } from 'vitest/config';
import { projectVersion } from './tools/projectVersion';

// Date rules depend on the device's zone: files named *.tz.test.ts run once
// in each of these, one with daylight saving, one half-hour zone, and UTC.
const kZones = ['America/New_York', 'Asia/Tehran', 'UTC'];
const kZoneTests = 'client/**/*.tz.test.{ts,tsx}';

// The page's service origins in unit tests: a loopback port where nothing listens, so a root
// rendered with a stored user never reaches out to the product's servers. Tests that talk to a
// server hand the client their own server's address.
const kNowhere = JSON.stringify('http://127.0.0.1:9');

export default defineConfig({
  define: {
    __QUORVANE_IDENTITY_ORIGIN__: kNowhere,
    __QUORVANE_SYNC_ORIGIN__: kNowhere,
    __QUORVANE_VERSION__: JSON.stringify(projectVersion()),
  },
  test: {
    environment: 'node',
    // A deadline for a hung case only: CI often runs while the machine is busy.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    setupFiles: ['client/test-support/vitestSetup.ts'],
    globalSetup: ['client/test-support/templateFolder.ts'],
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: [
            'client/**/*.test.{ts,tsx}',
            'tools/**/*.test.ts',
            'tests/reliability/**/*.test.ts',
            'tests/e2e/seedTasks.test.ts',
            'tests/e2e/notificationBus.test.ts',
          ],
          exclude: [kZoneTests],
        },
      },
      ...kZones.map((zone) => ({
        extends: true as const,
        test: { name: `zone ${zone}`, include: [kZoneTests], env: { TZ: zone } },
      })),
    ],
  },
});
