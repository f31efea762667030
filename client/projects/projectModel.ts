// Project vocabulary: statuses and their order, the record keys a write may
// name, the colour palette and what the pickers offer.
import type { Project } from '../workspaces/workspaceStore';

export type { Project };

export const ProjectStatus = { active: 'active', onHold: 'on_hold', archived: 'archived' } as const;
export type ProjectStatus = (typeof ProjectStatus)[keyof typeof ProjectStatus];

export const PROJECT_STATUS_ORDER: Readonly<Record<ProjectStatus, number>> = { active: 0, on_hold: 1, archived: 2 };

/** Record key to column: the only column names a project write may name. */
export const PROJECT_FIELD_COLUMNS = [
  ['name', 'name'],
  ['color', 'color'],
  ['description', 'description'],
  ['status', 'status'],
  ['targetDate', 'target_date'],
] as const;

export const PROJECT_TEXT_FIELDS = ['name', 'description'] as const;

export const PROJECT_PALETTE = [
  '#7C5CD6',
  '#C2560C',
  '#0E7490',
  '#B4236B',
  '#4D7C0F',
  '#8B5E34',
  '#5B6B8C',
  '#9333EA',
] as const;

/** The changeable part of a project record. */
export interface ProjectChanges {
  readonly name?: string;
  readonly color?: string;
  readonly description?: string | null;
  readonly status?: ProjectStatus;
  readonly targetDate?: string | null;
}

/** A project to create: its id is also the operation's, so saving it twice stores it once. */
export interface NewProject extends ProjectChanges {
  readonly id: string;
  readonly workspaceId: string;
  readonly name: string;
  readonly color: string;
  readonly createdAt: string;
}

export interface ProjectSummary {
  readonly project: Project;
  readonly open: number;
  readonly overdue: number;
  readonly done: number;
  readonly total: number;
  /** 0-100, or null without tasks. */
  readonly progress: number | null;
}

/** Column to value for the record keys that are present, in column order. */
export function projectFieldsOf(record: ProjectChanges): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  const values = record as Readonly<Record<string, string | null | undefined>>;
  for (const [key, column] of PROJECT_FIELD_COLUMNS) {
    const value = Object.hasOwn(record, key) ? values[key] : undefined;
    if (value !== undefined) out[column] = value;
  }
  return out;
}

/** The first palette colour no project uses yet; with all in use, the palette goes round. */
export function defaultProjectColor(usedColors: readonly string[]): string {
  const used = new Set(usedColors.map((color) => color.toUpperCase()));
  return PROJECT_PALETTE.find((color) => !used.has(color)) ?? PROJECT_PALETTE[usedColors.length % PROJECT_PALETTE.length]!;
}

/** What a picker offers: projects not archived, and the selected one even when it is. */
export function visibleProjects<P extends Pick<Project, 'id' | 'status'>>(
  projects: readonly P[],
  selectedId: string | null,
): P[] {
  return projects.filter((project) => project.status !== ProjectStatus.archived || project.id === selectedId);
}
