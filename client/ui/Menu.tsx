import type { ReactNode } from 'react';
import { Button, Header, Menu, MenuItem, MenuSection, MenuTrigger, Popover } from 'react-aria-components';

export interface MenuAction<K extends string> {
  id: K;
  label: string;
  /** Drawn in the danger colour. */
  isDanger?: boolean;
  isDisabled?: boolean;
}

/** Actions under a heading of their own. */
export interface MenuGroup<K extends string> {
  heading: string;
  actions: readonly MenuAction<K>[];
}

export interface MenuButtonProps<K extends string> {
  /** The button's accessible name, and the menu's unless `menuLabel` names it. */
  label: string;
  menuLabel?: string;
  /** What the button shows (an icon, say); the label when absent. */
  trigger?: ReactNode;
  actions: readonly (MenuAction<K> | MenuGroup<K>)[];
  onAction: (id: K) => void;
  className?: string;
  popoverClassName?: string;
  /** Opened from outside (a long press, say); the menu keeps its own state otherwise. */
  isOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
}

function isGroup<K extends string>(entry: MenuAction<K> | MenuGroup<K>): entry is MenuGroup<K> {
  return 'heading' in entry;
}

function item<K extends string>(action: MenuAction<K>) {
  return (
    <MenuItem
      key={action.id}
      id={action.id}
      isDisabled={action.isDisabled}
      textValue={action.label}
      className={action.isDanger ? 'ui-menu-item is-danger' : 'ui-menu-item'}
    >
      {action.label}
    </MenuItem>
  );
}

/** A button that opens a list of actions below it, aligned to its end edge. */
export function MenuButton<K extends string>(props: MenuButtonProps<K>) {
  return (
    <MenuTrigger isOpen={props.isOpen} onOpenChange={props.onOpenChange}>
      <Button
        aria-label={props.trigger === undefined ? undefined : props.label}
        className={props.className ?? 'ui-menu-button'}
      >
        {props.trigger ?? props.label}
      </Button>
      <Popover className={props.popoverClassName ?? 'ui-popover ui-menu-popover'} placement="bottom end">
        <Menu
          aria-label={props.menuLabel ?? props.label}
          className="ui-menu"
          onAction={(key) => {
            const hit = props.actions
              .flatMap((entry) => (isGroup(entry) ? entry.actions : [entry]))
              .find((action) => action.id === key);
            if (hit) props.onAction(hit.id);
          }}
        >
          {props.actions.map((entry, n) =>
            isGroup(entry) ? (
              <MenuSection key={`group-${n}`} className="ui-menu-section">
                <Header className="ui-menu-header">{entry.heading}</Header>
                {entry.actions.map(item)}
              </MenuSection>
            ) : (
              item(entry)
            ),
          )}
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}
