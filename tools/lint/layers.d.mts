// Types of the layer rule module, for the test that runs it.
import type { ESLint, Linter } from 'eslint';

export const STORE_FOLDERS: readonly string[];
export const STORE_ORDER: readonly string[];
export const ROLE_FOLDER_FILES: Readonly<Record<'model' | 'screens', readonly string[]>>;
export function isSqlText(text: string): boolean;
export const noSqlConfig: Linter.Config;
export function layerProblem(fromFile: string, specifier: string): string | null;
declare const plugin: ESLint.Plugin;
export default plugin;
