import { useContext, type KeyboardEvent } from 'react';
import {
  Button,
  ComboBox as AriaComboBox,
  ComboBoxStateContext,
  Input,
  Label,
  ListBox,
  ListBoxItem,
  Popover,
  type Key,
} from 'react-aria-components';
import { ChevronDownIcon, CloseIcon } from './icons';
import { useKitTexts } from './kitTexts';
import { isCommitEnter } from './keys';

export interface ComboItem {
  id: string;
  label: string;
}

export interface ComboBoxFieldProps {
  label: string;
  showLabel?: boolean;
  items: readonly ComboItem[];
  value: string | null;
  onChange: (id: string | null) => void;
  /** Called with the typed text when the user confirms text that matches no item. */
  onCreate?: (text: string) => void;
  placeholder?: string;
  clearLabel?: string;
  openLabel?: string;
  maxLength?: number;
  isDisabled?: boolean;
  className?: string;
}

function TypedInput(props: {
  placeholder?: string;
  maxLength?: number;
  items: readonly ComboItem[];
  onCreate?: (text: string) => void;
}) {
  const state = useContext(ComboBoxStateContext);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!isCommitEnter(event) || !props.onCreate || !state) return;
    // Enter on an item of the open list chooses it; only typed text that names no item is new.
    if (state.isOpen && state.selectionManager.focusedKey !== null) return;
    const text = state.inputValue;
    const typed = text.trim();
    if (props.items.some((item) => item.label.trim() === typed)) return;
    props.onCreate(text);
  };
  return (
    <Input
      dir="auto"
      className="ui-input ui-combo-input"
      placeholder={props.placeholder}
      maxLength={props.maxLength}
      onKeyDown={onKeyDown}
    />
  );
}

function ClearButton({ label, onClear }: { label: string; onClear: () => void }) {
  return (
    <button type="button" className="ui-date-clear" aria-label={label} onClick={onClear}>
      <CloseIcon />
    </button>
  );
}

/** A select box over items that can be searched by typing, with a clear button; typed text may make a new item. */
export function ComboBoxField(props: ComboBoxFieldProps) {
  const texts = useKitTexts();
  const change = (key: Key | null) => {
    if (key === null) return;
    const hit = props.items.find((item) => item.id === key);
    if (hit && hit.id !== props.value) props.onChange(hit.id);
  };
  return (
    <AriaComboBox
      selectedKey={props.value}
      onSelectionChange={change}
      defaultItems={props.items}
      allowsCustomValue={props.onCreate !== undefined}
      menuTrigger="focus"
      isDisabled={props.isDisabled}
      aria-label={props.showLabel === false ? props.label : undefined}
      className={['ui-combo', props.className].filter(Boolean).join(' ')}
    >
      {props.showLabel === false ? null : <Label className="ui-field-label">{props.label}</Label>}
      <div className="ui-combo-group">
        <TypedInput
          placeholder={props.placeholder}
          maxLength={props.maxLength}
          items={props.items}
          onCreate={props.onCreate}
        />
        {props.value !== null && !props.isDisabled ? (
          <ClearButton label={props.clearLabel ?? texts.clear} onClear={() => props.onChange(null)} />
        ) : null}
        <Button className="ui-date-open" aria-label={props.openLabel ?? texts.showOptions}>
          <ChevronDownIcon />
        </Button>
      </div>
      <Popover className="ui-popover" placement="bottom start">
        <ListBox className="ui-listbox">
          {(item: ComboItem) => (
            <ListBoxItem id={item.id} textValue={item.label} className="ui-listbox-item">
              <span dir="auto">{item.label}</span>
            </ListBoxItem>
          )}
        </ListBox>
      </Popover>
    </AriaComboBox>
  );
}
