import { Switch as AriaSwitch } from 'react-aria-components';

export interface SwitchProps {
  label: string;
  isSelected: boolean;
  onChange: (isSelected: boolean) => void;
  isDisabled?: boolean;
  className?: string;
  /** The label is for assistive technology only (a row's own text names the switch). */
  hideLabel?: boolean;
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
      <span className={props.hideLabel === true ? 'ui-switch-label visually-hidden' : 'ui-switch-label'}>{props.label}</span>
    </AriaSwitch>
  );
}
