import type { Key } from 'react-aria-components';
import { Button, Label, ListBox, ListBoxItem, Popover, Select, SelectValue } from 'react-aria-components';
import { ChevronDownIcon } from './icons';
import { useKitTexts } from './kitTexts';

export interface SelectOption<K extends string> {
  id: K;
  label: string;
}

export interface SelectBoxProps<K extends string> {
  label: string;
  /** False keeps the label for assistive technology only. */
  showLabel?: boolean;
  options: readonly SelectOption<K>[];
  value: K | null;
  onChange: (id: K) => void;
  isDisabled?: boolean;
  /** Shown while no option is chosen; the kit's own text when not given. */
  placeholder?: string;
  className?: string;
}

/** A drop-down choice of one value. */
export function SelectBox<K extends string>(props: SelectBoxProps<K>) {
  const { options, value, onChange } = props;
  const texts = useKitTexts();
  const change = (key: Key | null) => {
    const hit = options.find((option) => option.id === key);
    if (hit) onChange(hit.id);
  };
  return (
    <Select
      value={value}
      onChange={change}
      isDisabled={props.isDisabled}
      placeholder={props.placeholder ?? texts.selectPlaceholder}
      aria-label={props.showLabel === false ? props.label : undefined}
      className={['ui-select', props.className].filter(Boolean).join(' ')}
    >
      {props.showLabel === false ? null : <Label className="ui-field-label">{props.label}</Label>}
      <Button className="ui-select-button">
        <SelectValue className="ui-select-value" />
        <ChevronDownIcon />
      </Button>
      <Popover className="ui-popover" placement="bottom start">
        <ListBox className="ui-listbox">
          {options.map((option) => (
            <ListBoxItem key={option.id} id={option.id} textValue={option.label} className="ui-listbox-item">
              {option.label}
            </ListBoxItem>
          ))}
        </ListBox>
      </Popover>
    </Select>
  );
}
