import type { KeyboardEvent, ReactNode } from 'react';
import { Input, Label, TextArea, TextField } from 'react-aria-components';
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
  /** The label is read out but not shown. */
  labelHidden?: boolean;
  isInvalid?: boolean;
  autoFocus?: boolean;
  /** Shown below the box, inside the field (its error). */
  children?: ReactNode;
}

function fieldLabel(props: { label?: string; labelHidden?: boolean }) {
  return props.label ? (
    <Label className={props.labelHidden ? 'ui-field-label is-hidden' : 'ui-field-label'}>{props.label}</Label>
  ) : null;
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
      isInvalid={props.isInvalid}
      autoFocus={props.autoFocus}
      className={props.className ?? 'ui-text-field'}
    >
      {fieldLabel(props)}
      <Input
        dir="auto"
        lang={props.lang}
        placeholder={props.placeholder}
        className={props.inputClassName ?? 'ui-input'}
        onKeyDown={onKeyDown}
        onBlur={() => props.onCommit?.()}
      />
      {props.children}
    </TextField>
  );
}

export interface TextAreaBoxProps {
  value: string;
  onChange: (value: string) => void;
  label: string;
  /** The label is read out but not shown. */
  labelHidden?: boolean;
  placeholder?: string;
  maxLength?: number;
  /** Its height in lines. */
  rows?: number;
  className?: string;
  inputClassName?: string;
}

/** A text box of several lines. User text, so its direction follows its content. */
export function TextAreaBox(props: TextAreaBoxProps) {
  return (
    <TextField
      value={props.value}
      onChange={props.onChange}
      maxLength={props.maxLength}
      className={props.className ?? 'ui-text-field'}
    >
      {fieldLabel(props)}
      <TextArea
        dir="auto"
        rows={props.rows}
        placeholder={props.placeholder}
        className={props.inputClassName ?? 'ui-input'}
      />
    </TextField>
  );
}
