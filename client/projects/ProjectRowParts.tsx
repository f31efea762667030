// Pieces the project screens share: the status pill, the colour dot, the progress bar and
// the collapsible archived section.
import { useState, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { ChevronForwardIcon } from '../ui';
import type { ProjectStatus } from './projectModel';
import { PROJECT_STATUS_KEYS } from './projectOverview';

/** A status this build does not know (a later build's, a hand-edited file's) shows as its stored text. */
export function StatusPill({ status }: { status: string }) {
  const { t } = useTranslator();
  const key = Object.hasOwn(PROJECT_STATUS_KEYS, status) ? PROJECT_STATUS_KEYS[status as ProjectStatus] : null;
  if (key === null) {
    return (
      <span className="project-pill is-other" dir="auto">
        {status}
      </span>
    );
  }
  return <span className={`project-pill is-${status}`}>{t(key)}</span>;
}

export function ColourDot({ color, className = 'project-dot' }: { color: string; className?: string }) {
  return <span className={className} style={{ background: color }} aria-hidden="true" />;
}

export function ProgressBar({ value }: { value: number }) {
  const { t } = useTranslator();
  return (
    <span
      role="progressbar"
      aria-label={t('projects.row.progress')}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      className="project-progress"
    >
      <span className="project-progress-fill" style={{ inlineSize: `${value}%` }} />
    </span>
  );
}

export function ArchivedSection({ count, children }: { count: number; children: ReactNode }) {
  const { tFormat, formatCount } = useTranslator();
  const [open, setOpen] = useState(false);
  return (
    <details className="project-archived" open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>
        <ChevronForwardIcon className="project-archived-chevron mirror-rtl" />
        {tFormat('projects.archived.toggle', { N: formatCount(count) })}
      </summary>
      {open ? children : null}
    </details>
  );
}
