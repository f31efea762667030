export interface BackButtonProps {
  readonly className: string;
  readonly label: string;
  readonly onPress: () => void;
}

/** A page's back arrow, mirrored right to left; the device's back key presses it (`data-back-closes`). */
export function BackButton({ className, label, onPress }: BackButtonProps) {
  return (
    <button type="button" className={className} aria-label={label} data-back-closes="" onClick={onPress}>
      <span className="mirror-rtl" aria-hidden="true">
        ←
      </span>
    </button>
  );
}
