import type { ReactNode } from 'react';

// Outline icons on a 24 x 24 view box, stroked in the current text colour and hidden
// from assistive technology: the label beside them carries the meaning.

interface IconProps {
  className?: string;
}

interface OutlineProps extends IconProps {
  size: number;
  strokeWidth: number;
  roundJoins?: boolean;
  children: ReactNode;
}

function Outline({ size, strokeWidth, roundJoins, className, children }: OutlineProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin={roundJoins ? 'round' : undefined}
      aria-hidden="true"
      focusable="false"
      className={className}
    >
      {children}
    </svg>
  );
}

// The navigation icons share size, stroke and round joins.
function NavOutline({ className, children }: IconProps & { children: ReactNode }) {
  return (
    <Outline size={22} strokeWidth={1.6} roundJoins className={className}>
      {children}
    </Outline>
  );
}

export function TodayIcon({ className }: IconProps) {
  return (
    <NavOutline className={className}>
      <circle cx="12" cy="12" r="4" />
      <path d="M12 2.5v2.5M12 19v2.5M2.5 12H5M19 12h2.5M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8" />
    </NavOutline>
  );
}

export function TasksIcon({ className }: IconProps) {
  return (
    <NavOutline className={className}>
      <path d="M3.5 6l1.5 1.5L7.5 5M3.5 12l1.5 1.5 2.5-2.5M3.5 18l1.5 1.5 2.5-2.5M11 6.5h9.5M11 12.5h9.5M11 18.5h9.5" />
    </NavOutline>
  );
}

export function ProjectsIcon({ className }: IconProps) {
  return (
    <NavOutline className={className}>
      <path d="M3 7.5A1.5 1.5 0 0 1 4.5 6h4.4l2 2.2h8.6A1.5 1.5 0 0 1 21 9.7v8.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" />
    </NavOutline>
  );
}

export function CalendarIcon({ className }: IconProps) {
  return (
    <NavOutline className={className}>
      <rect x="3.5" y="5" width="17" height="15.5" rx="2" />
      <path d="M8 3v4M16 3v4M3.5 10h17" />
    </NavOutline>
  );
}

export function NotesIcon({ className }: IconProps) {
  return (
    <NavOutline className={className}>
      <path d="M6 3h8.5L19 7.5V19.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 19.5V4.5A1.5 1.5 0 0 1 6.5 3z" />
      <path d="M14.5 3v4.5H19M8.5 12.5h7M8.5 16h5" />
    </NavOutline>
  );
}

export function PlusIcon({ className }: IconProps) {
  return (
    <Outline size={24} strokeWidth={2} className={className}>
      <path d="M12 5v14M5 12h14" />
    </Outline>
  );
}

export function SettingsIcon({ className }: IconProps) {
  return (
    <Outline size={16} strokeWidth={1.6} className={className}>
      <path d="M4 6h16M4 12h16M4 18h16" />
      <circle cx="9" cy="6" r="2" fill="currentColor" />
      <circle cx="15" cy="12" r="2" fill="currentColor" />
      <circle cx="7" cy="18" r="2" fill="currentColor" />
    </Outline>
  );
}

export function ChevronDownIcon({ className }: IconProps) {
  return (
    <Outline size={14} strokeWidth={2} className={className}>
      <path d="M6 9l6 6 6-6" />
    </Outline>
  );
}

/** Points along the reading direction; give it `mirror-rtl` where the page may be right-to-left. */
export function ChevronForwardIcon({ className }: IconProps) {
  return (
    <Outline size={16} strokeWidth={2} className={className}>
      <path d="M9 6l6 6-6 6" />
    </Outline>
  );
}

export function CheckIcon({ className }: IconProps) {
  return (
    <Outline size={18} strokeWidth={2.4} className={className}>
      <path d="M5 12.5l4.5 4.5L19 7.5" />
    </Outline>
  );
}

export function ClockIcon({ className }: IconProps) {
  return (
    <Outline size={14} strokeWidth={2} className={className}>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3 2" />
    </Outline>
  );
}

/** A box with its lid and a handle slot. */
export function ArchiveIcon({ className }: IconProps) {
  return (
    <Outline size={18} strokeWidth={1.8} roundJoins className={className}>
      <rect x="3" y="4" width="18" height="4" rx="1" />
      <path d="M5 8v11a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8M10 12h4" />
    </Outline>
  );
}

export function CloseIcon({ className }: IconProps) {
  return (
    <Outline size={18} strokeWidth={2} className={className}>
      <path d="M6 6l12 12M18 6L6 18" />
    </Outline>
  );
}

export function MoreIcon({ className }: IconProps) {
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
      className={className}
    >
      <circle cx="5" cy="12" r="2" />
      <circle cx="12" cy="12" r="2" />
      <circle cx="19" cy="12" r="2" />
    </svg>
  );
}

export function BellIcon({ className }: IconProps) {
  return (
    <Outline size={24} strokeWidth={1.8} roundJoins className={className}>
      <path d="M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z" />
      <path d="M10 20a2 2 0 0 0 4 0" />
    </Outline>
  );
}
