import { defineConfig } from 'vitest/config';

// Date rules depend on the device's zone: files named *.tz.test.ts run once
// in each of these, one with daylight saving, one half-hour zone, and UTC.
const kZones = ['America/New_York', 'Asia/Tehran', 'UTC'];
const kZoneTests = 'client/**/*.tz.test.{ts,tsx}';

export default defineConfig({
  test: {
    environment: 'node',
    testTimeout: 20000,
    projects: [
      {
        extends: true,
        test: { name: 'unit', include: ['client/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'], exclude: [kZoneTests] },
      },
      ...kZones.map((zone) => ({
        extends: true as const,
        test: { name: `zone ${zone}`, include: [kZoneTests], env: { TZ: zone } },
      })),
    ],
  },
});
