import { Label, Radio, RadioGroup } from 'react-aria-components';

export interface Choice<K extends string> {
  id: K;
  label: string;
  isDisabled?: boolean;
}

export interface ChoiceGroupProps<K extends string> {
  label: string;
  showLabel?: boolean;
  choices: readonly Choice<K>[];
  value: K | null;
  onChange: (id: K) => void;
  orientation?: 'horizontal' | 'vertical';
  isDisabled?: boolean;
  className?: string;
  /** Class of each choice; `btn-chip` draws them as pills. */
  choiceClassName?: string;
}

/** A radio group: one choice of several, arrow keys following the reading direction. */
export function ChoiceGroup<K extends string>(props: ChoiceGroupProps<K>) {
  const { choices, onChange } = props;
  const change = (id: string) => {
    const hit = choices.find((choice) => choice.id === id);
    if (hit) onChange(hit.id);
  };
  return (
    <RadioGroup
      value={props.value}
      onChange={change}
      orientation={props.orientation ?? 'horizontal'}
      isDisabled={props.isDisabled}
      aria-label={props.showLabel === false ? props.label : undefined}
      className={['ui-choice-group', props.className].filter(Boolean).join(' ')}
    >
      {props.showLabel === false ? null : <Label className="ui-field-label">{props.label}</Label>}
      {choices.map((choice) => (
        <Radio
          key={choice.id}
          value={choice.id}
          isDisabled={choice.isDisabled}
          className={props.choiceClassName ?? 'ui-choice'}
        >
          {choice.label}
        </Radio>
      ))}
    </RadioGroup>
  );
}
