// Vitest's global setup: one folder for the run's migrated database templates
// (test-support/testDatabase.ts), removed when the run ends.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    databaseTemplates: string;
  }
}

export default function setup(project: TestProject): () => void {
  const folder = mkdtempSync(join(tmpdir(), 'quorvane-templates-'));
  project.provide('databaseTemplates', folder);
  return () => rmSync(folder, { recursive: true, force: true });
}
