import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { useLocale } from 'react-aria-components';

export interface Choice<K extends string> {
  id: K;
  label: ReactNode;
  /** The accessible name when the label is not plain text. */
  textValue?: string;
  isDisabled?: boolean;
}

export interface ChoiceGroupProps<K extends string> {
  /** The group's accessible name. */
  label: string;
  choices: readonly Choice<K>[];
  value: K | null;
  onChange: (id: K | null) => void;
  /** Pressing the chosen option again clears the choice. */
  isClearable?: boolean;
  isDisabled?: boolean;
  className?: string;
  choiceClassName?: string;
}

/**
 * One choice out of a few, drawn as chips or a segmented control. Only the chosen option (or
 * the first, when none is) is in the tab order. The arrow keys go to the next option along the
 * reading direction and back, wrapping; an arrow onto a disabled option does nothing.
 */
export function ChoiceGroup<K extends string>(props: ChoiceGroupProps<K>) {
  const { direction } = useLocale();
  const refs = useRef(new Map<K, HTMLButtonElement>());
  const { choices, value } = props;
  const tabStop =
    choices.find((choice) => choice.id === value && !choice.isDisabled) ?? choices.find((choice) => !choice.isDisabled);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    let step = 0;
    if (event.key === 'ArrowRight') step = direction === 'rtl' ? -1 : 1;
    else if (event.key === 'ArrowLeft') step = direction === 'rtl' ? 1 : -1;
    if (step === 0) return;
    event.preventDefault();
    const next = choices[(index + step + choices.length) % choices.length];
    if (!next || next.isDisabled || props.isDisabled) return;
    if (next.id !== value) props.onChange(next.id);
    refs.current.get(next.id)?.focus();
  };

  return (
    <div
      role="radiogroup"
      aria-label={props.label}
      aria-disabled={props.isDisabled || undefined}
      className={props.className ?? 'ui-choice-group'}
    >
      {choices.map((choice, index) => {
        const checked = choice.id === value;
        const disabled = props.isDisabled || choice.isDisabled;
        return (
          <button
            key={choice.id}
            ref={(element) => {
              if (element) refs.current.set(choice.id, element);
              else refs.current.delete(choice.id);
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={choice.textValue}
            disabled={disabled}
            tabIndex={choice.id === tabStop?.id ? 0 : -1}
            className={props.choiceClassName ?? 'btn-chip'}
            onClick={() => {
              if (checked) {
                if (props.isClearable) props.onChange(null);
              } else props.onChange(choice.id);
            }}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            {choice.label}
          </button>
        );
      })}
    </div>
  );
}
