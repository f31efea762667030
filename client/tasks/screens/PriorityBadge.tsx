export interface PriorityBadgeProps {
  priority: string | null | undefined;
  variant?: 'row' | 'card';
}

/** The priority as a small badge; nothing without one. */
export function PriorityBadge({ priority, variant = 'row' }: PriorityBadgeProps) {
  if (!priority) return null;
  return (
    <span className={`priority-badge priority-badge-${variant}`} data-priority={priority}>
      {priority}
    </span>
  );
}
