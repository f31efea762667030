import type { ReactNode } from 'react';
import { Switch as AriaSwitch } from 'react-aria-components';

export interface SwitchProps {
  isSelected: boolean;
  onChange: (isSelected: boolean) => void;
  isDisabled?: boolean;
  children: ReactNode;
  className?: string;
}

/** An on/off switch with its label. */
export function Switch({ isSelected, onChange, isDisabled, children, className }: SwitchProps) {
  return (
    <AriaSwitch
      isSelected={isSelected}
      onChange={onChange}
      isDisabled={isDisabled}
      className={['ui-switch', className].filter(Boolean).join(' ')}
    >
      <span className="ui-switch-track" aria-hidden="true">
        <span className="ui-switch-knob" />
      </span>
      <span className="ui-switch-label">{children}</span>
    </AriaSwitch>
  );
}
