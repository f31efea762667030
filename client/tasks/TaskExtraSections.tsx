// The task editor's checklist and comments, and the new-task page's draft checklist card.
import type { DatabaseAdapter } from '../data/adapter';
import type { DraftStep } from './checklistRepository';
import { ChecklistSection } from './ChecklistSection';
import { CommentsSection } from './CommentsSection';

export interface TaskExtraSectionsProps {
  adapter: DatabaseAdapter;
  taskId: string;
  reloadToken?: number;
  onWrote?: () => void;
}

export function TaskExtraSections(props: TaskExtraSectionsProps) {
  return (
    <>
      <ChecklistSection {...props} />
      <CommentsSection {...props} />
    </>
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
