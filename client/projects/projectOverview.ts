// What the project screens show of the summaries: groups per workspace, the archived ones
// apart, the count texts.
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { datePatterns, formatLocalDate, type Locale } from '../i18n/locale';
import type { TextKey, Translator } from '../i18n/translator';
import { ProjectStatus, type ProjectSummary } from './projectModel';

export const PROJECT_STATUS_KEYS: Readonly<Record<ProjectStatus, TextKey>> = {
  active: 'projects.status.active',
  on_hold: 'projects.status.on_hold',
  archived: 'projects.status.archived',
};

export interface OverviewWorkspace {
  readonly id: string;
  readonly name: string;
}

export interface ProjectGroup {
  readonly workspace: OverviewWorkspace;
  readonly summaries: readonly ProjectSummary[];
}

export interface ProjectOverview {
  readonly groups: readonly ProjectGroup[];
  readonly archived: readonly ProjectSummary[];
  /** Non-archived projects shown. */
  readonly shownCount: number;
}

/** Groups the summaries (already in status order) by the shown workspaces, archived ones apart. */
export function groupProjects(
  summaries: readonly ProjectSummary[],
  workspaces: readonly OverviewWorkspace[],
  filter: string,
): ProjectOverview {
  const shown = filter === 'all' ? workspaces : workspaces.filter((workspace) => workspace.id === filter);
  const ids = new Set(shown.map((workspace) => workspace.id));
  const visible = summaries.filter((summary) => ids.has(summary.project.workspaceId));
  const isArchived = (summary: ProjectSummary) => summary.project.status === ProjectStatus.archived;
  const groups = shown
    .map((workspace) => ({
      workspace,
      summaries: visible.filter((summary) => !isArchived(summary) && summary.project.workspaceId === workspace.id),
    }))
    .filter((group) => group.summaries.length > 0);
  const archived = visible.filter(isArchived);
  return { groups, archived, shownCount: visible.length - archived.length };
}

/** A target day at local noon in the locale's short day pattern. */
export function formatShortDay(day: LocalDate, locale: Locale): string {
  return formatLocalDate(localDateToNoon(day), datePatterns.dayMonthYearShort, locale);
}

export function projectCountText(summary: ProjectSummary, translator: Translator): string {
  const { t, tFormat, formatCount } = translator;
  if (summary.total === 0) return t('taskList.empty.heading');
  if (summary.overdue > 0) {
    return tFormat('projects.row.counts', { open: formatCount(summary.open), overdue: formatCount(summary.overdue) });
  }
  return tFormat('projects.row.open', { open: formatCount(summary.open) });
}

export function statusOf(summary: ProjectSummary): ProjectStatus {
  return (summary.project.status as ProjectStatus | null) ?? ProjectStatus.active;
}
