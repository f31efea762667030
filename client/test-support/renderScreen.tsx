// Test support: a screen inside what the shell gives every screen (the kit's locale, the
// translator, the undo notice and the screen environment), so a test need not know whether a
// screen reads the environment or is handed it.
import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { TranslatorProvider } from '../i18n/translator';
import { UndoToastProvider } from '../shell/undo';
import { ScreenEnvironmentProvider, type ScreenEnvironment } from '../screens/screenEnvironment';
import { UiProvider } from '../ui/UiProvider';

/** The environment of one test: the database, and the two calls back as spies. */
export interface TestEnvironment extends ScreenEnvironment {
  readonly onOpenTask: ReturnType<typeof vi.fn<(taskId: string) => void>>;
  readonly onWrote: ReturnType<typeof vi.fn<() => void>>;
}

export function testEnvironment(adapter: DatabaseAdapter, overrides: Partial<ScreenEnvironment> = {}): TestEnvironment {
  return {
    adapter,
    reloadToken: 0,
    workspaceFilter: 'all',
    projects: [],
    workspaces: [],
    ...overrides,
    onOpenTask: vi.fn<(taskId: string) => void>(),
    onWrote: vi.fn<() => void>(),
    onReload: vi.fn<() => void>(),
  };
}

/** The providers alone, for widgets that take no environment. */
export function ScreenFrame({ locale = 'en', children }: { locale?: 'en' | 'fa'; children: ReactNode }) {
  return (
    <UiProvider locale={locale}>
      <TranslatorProvider locale={locale}>
        <UndoToastProvider onRestored={() => {}}>{children}</UndoToastProvider>
      </TranslatorProvider>
    </UiProvider>
  );
}

/**
 * Renders `screen(env)` under the providers. Spread `env` into a screen that still takes it as
 * props; a screen that reads the environment ignores the spread.
 */
export function renderScreen(
  environment: TestEnvironment,
  screen: (env: TestEnvironment) => ReactElement,
  locale: 'en' | 'fa' = 'en',
): RenderResult & { rerenderScreen: (next: TestEnvironment) => void } {
  const tree = (env: TestEnvironment) => (
    <ScreenFrame locale={locale}>
      <ScreenEnvironmentProvider value={env}>{screen(env)}</ScreenEnvironmentProvider>
    </ScreenFrame>
  );
  const result = render(tree(environment));
  return { ...result, rerenderScreen: (next) => result.rerender(tree(next)) };
}
