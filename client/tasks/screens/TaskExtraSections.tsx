// The task editor's checklist and comments, and the new-task page's draft checklist card.
import type { ReactNode } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import type { DraftStep } from '../model/checklistRepository';
import { ChecklistSection } from './ChecklistSection';
import { CommentsSection } from './CommentsSection';

export interface TaskExtraSectionsProps {
  adapter: DatabaseAdapter;
  taskId: string;
  reloadToken?: number;
  onWrote?: () => void;
  /** Sections that other screens add; they sit under the comments. */
  aside?: ReactNode;
}

/** The checklist beside the comments (one under the other on phones). */
export function TaskExtraSections({ aside, ...props }: TaskExtraSectionsProps) {
  return (
    <div className="task-form-sections">
      <ChecklistSection {...props} />
      <div className="task-form-sections-side">
        <CommentsSection {...props} />
        {aside}
      </div>
    </div>
  );
}

export function DraftChecklistCard({
  steps,
  onChange,
}: {
  steps: readonly DraftStep[];
  onChange: (steps: DraftStep[]) => void;
}) {
  return (
    <section className="task-form-card task-form-checklist">
      <ChecklistSection draft={{ items: steps, onChange }} />
    </section>
  );
}
