import type { ReactNode } from 'react';
import { ListBox, ListBoxItem } from 'react-aria-components';

export interface ActionListItem {
  readonly id: string;
  /** What typing to an item and reading it out go by. */
  readonly textValue: string;
}

export interface ActionListProps<T extends ActionListItem> {
  ariaLabel: string;
  items: readonly T[];
  onAction: (id: string) => void;
  renderItem: (item: T) => ReactNode;
  className?: string;
  itemClassName?: string;
}

/** A list of items, each an action (pick one to do something with it), moved through by arrow keys. */
export function ActionList<T extends ActionListItem>(props: ActionListProps<T>) {
  return (
    <ListBox
      aria-label={props.ariaLabel}
      className={props.className}
      items={props.items}
      onAction={(key) => props.onAction(String(key))}
    >
      {(item) => (
        <ListBoxItem id={item.id} textValue={item.textValue} className={props.itemClassName}>
          {props.renderItem(item)}
        </ListBoxItem>
      )}
    </ListBox>
  );
}
