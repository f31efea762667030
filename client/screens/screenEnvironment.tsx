// What every full screen shares with the shell: the database, the reload
// token, the workspace filter, the projects and workspaces, and the two calls
// back (open a task, a write happened). The root provides it once.
import { createContext, useContext, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { Project, Workspace, WorkspaceFilter } from '../workspaces/workspaceStore';

export interface ScreenEnvironment {
  readonly adapter: DatabaseAdapter;
  readonly reloadToken: number;
  readonly workspaceFilter: WorkspaceFilter;
  readonly projects: readonly Project[];
  readonly workspaces: readonly Workspace[];
  readonly onOpenTask: (taskId: string) => void;
  readonly onWrote: () => void;
  /** Reads the data again without a write (a failed screen's reload). */
  readonly onReload: () => void;
}

const ScreenEnvironmentContext = createContext<ScreenEnvironment | null>(null);

export function ScreenEnvironmentProvider({
  value,
  children,
}: {
  readonly value: ScreenEnvironment | null;
  readonly children: ReactNode;
}) {
  return <ScreenEnvironmentContext.Provider value={value}>{children}</ScreenEnvironmentContext.Provider>;
}

/** The shell's environment; a screen renders only once the database is ready, inside the provider. */
export function useScreenEnvironment(): ScreenEnvironment {
  const environment = useContext(ScreenEnvironmentContext);
  if (environment === null) throw new Error('a screen rendered outside the screen environment');
  return environment;
}

/** The environment when a provider gives one, else null (the frames around screens). */
export function useOptionalScreenEnvironment(): ScreenEnvironment | null {
  return useContext(ScreenEnvironmentContext);
}

/**
 * A screen's own props: the environment's fields it declares become optional, and when given
 * they win over the shell's (a project page narrows the projects, the projects screen lists every
 * workspace). A test may still hand a screen everything.
 */
export type ScreenOwnProps<P> = Omit<P, keyof ScreenEnvironment> &
  Partial<Pick<P, Extract<keyof P, keyof ScreenEnvironment>>>;

/**
 * A screen's props over the shell's environment: what the screen is given wins. Outside the
 * provider the screen must be given it all.
 */
export function useScreenProps<P extends object>(own: P): P & ScreenEnvironment {
  const environment = useContext(ScreenEnvironmentContext);
  if (environment === null && (own as Partial<ScreenEnvironment>).adapter === undefined) {
    throw new Error('a screen rendered outside the screen environment');
  }
  return { ...environment, ...own } as P & ScreenEnvironment;
}
