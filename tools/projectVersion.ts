// The product's version, read from the one place that holds it: CMake's project(VERSION).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function projectVersion(): string {
  const cmake = readFileSync(resolve(import.meta.dirname, '../CMakeLists.txt'), 'utf8');
  const version = /^project\(\s*quorvane\s+VERSION\s+(\d+\.\d+\.\d+)/m.exec(cmake)?.[1];
  if (version === undefined) throw new Error('CMakeLists.txt names no project version');
  return version;
}
