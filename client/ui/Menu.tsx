import type { ReactNode } from 'react';
import { Button, Menu, MenuItem, MenuTrigger, Popover } from 'react-aria-components';

export interface MenuAction<K extends string> {
  id: K;
  label: string;
  /** Drawn in the danger colour. */
  isDanger?: boolean;
  isDisabled?: boolean;
}

export interface MenuButtonProps<K extends string> {
  /** The button's accessible name, and the menu's. */
  label: string;
  /** What the button shows (an icon, say); the label when absent. */
  trigger?: ReactNode;
  actions: readonly MenuAction<K>[];
  onAction: (id: K) => void;
  className?: string;
  popoverClassName?: string;
}

/** A button that opens a list of actions below it, aligned to its end edge. */
export function MenuButton<K extends string>(props: MenuButtonProps<K>) {
  return (
    <MenuTrigger>
      <Button
        aria-label={props.trigger === undefined ? undefined : props.label}
        className={props.className ?? 'ui-menu-button'}
      >
        {props.trigger ?? props.label}
      </Button>
      <Popover className={props.popoverClassName ?? 'ui-popover ui-menu-popover'} placement="bottom end">
        <Menu
          aria-label={props.label}
          className="ui-menu"
          onAction={(key) => {
            const hit = props.actions.find((action) => action.id === key);
            if (hit) props.onAction(hit.id);
          }}
        >
          {props.actions.map((action) => (
            <MenuItem
              key={action.id}
              id={action.id}
              isDisabled={action.isDisabled}
              textValue={action.label}
              className={action.isDanger ? 'ui-menu-item is-danger' : 'ui-menu-item'}
            >
              {action.label}
            </MenuItem>
          ))}
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}
