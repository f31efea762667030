import type { KeyboardEvent } from 'react';
import { Input, Label, TextField } from 'react-aria-components';
import { isCommitEnter } from './keys';

export interface TextBoxProps {
  value: string;
  onChange: (value: string) => void;
  /** Enter or losing focus: the moment an edit is meant to be kept. */
  onCommit?: () => void;
  /** Shown label; when absent, `ariaLabel` names the box. */
  label?: string;
  ariaLabel?: string;
  placeholder?: string;
  maxLength?: number;
  isDisabled?: boolean;
  className?: string;
  inputClassName?: string;
  lang?: string;
}

/** A one-line text box. User text, so its direction follows its content. */
export function TextBox(props: TextBoxProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (isCommitEnter(event)) props.onCommit?.();
  };
  return (
    <TextField
      value={props.value}
      onChange={props.onChange}
      aria-label={props.label ? undefined : props.ariaLabel}
      maxLength={props.maxLength}
      isDisabled={props.isDisabled}
      className={props.className ?? 'ui-text-field'}
    >
      {props.label ? <Label className="ui-field-label">{props.label}</Label> : null}
      <Input
        dir="auto"
        lang={props.lang}
        placeholder={props.placeholder}
        className={props.inputClassName ?? 'ui-input'}
        onKeyDown={onKeyDown}
        onBlur={() => props.onCommit?.()}
      />
    </TextField>
  );
}
