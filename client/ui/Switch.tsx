import { Switch as AriaSwitch } from 'react-aria-components';

export interface SwitchProps {
  label: string;
  isSelected: boolean;
  onChange: (isSelected: boolean) => void;
  isDisabled?: boolean;
  className?: string;
}

/** An on/off switch with its label; the knob moves toward the reading end when on. */
export function Switch(props: SwitchProps) {
  return (
    <AriaSwitch
      isSelected={props.isSelected}
      onChange={props.onChange}
      isDisabled={props.isDisabled}
      className={['ui-switch', props.className].filter(Boolean).join(' ')}
    >
      <span className="ui-switch-track" aria-hidden="true">
        <span className="ui-switch-knob" />
      </span>
      <span className="ui-switch-label">{props.label}</span>
    </AriaSwitch>
  );
}
