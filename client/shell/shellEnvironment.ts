// The screens' shared environment, as the shell gives it: the active workspaces, the shell's
// reload token and write report, and the task opener. None until the screens may draw.
import { useMemo } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { ScreenEnvironment } from '../screens/screenEnvironment';
import type { ShellData } from './useShellData';

export function useShellEnvironment(
  screensReady: boolean,
  adapter: DatabaseAdapter,
  data: Pick<ShellData, 'dataToken' | 'filter' | 'projects' | 'activeWorkspaces' | 'wrote' | 'reload'>,
  onOpenTask: (taskId: string) => void,
): ScreenEnvironment | null {
  const { dataToken, filter, projects, activeWorkspaces, wrote, reload } = data;
  return useMemo(
    () =>
      screensReady
        ? {
            adapter,
            reloadToken: dataToken,
            workspaceFilter: filter,
            projects,
            workspaces: activeWorkspaces,
            onOpenTask,
            onWrote: wrote,
            onReload: reload,
          }
        : null,
    [screensReady, adapter, dataToken, filter, projects, activeWorkspaces, onOpenTask, wrote, reload],
  );
}
