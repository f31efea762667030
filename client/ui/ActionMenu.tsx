import type { ReactNode } from 'react';
import type { Key } from 'react-aria-components';
import { Button, Menu, MenuItem, MenuTrigger, Popover } from 'react-aria-components';

export interface MenuAction {
  id: string;
  label: string;
  isDanger?: boolean;
  isDisabled?: boolean;
}

export interface ActionMenuProps {
  /** The trigger's accessible name (and the menu's). */
  label: string;
  /** What the trigger shows; the label stays its name. */
  trigger: ReactNode;
  actions: readonly MenuAction[];
  onAction: (id: string) => void;
  /** Popup width in px. */
  width?: number;
  triggerClassName?: string;
  popoverClassName?: string;
}

/** A drop-down button: a trigger that opens a list of actions, aligned to its end. */
export function ActionMenu(props: ActionMenuProps) {
  const { actions, onAction } = props;
  const disabledKeys = actions.filter((action) => action.isDisabled).map((action) => action.id);
  return (
    <MenuTrigger>
      <Button aria-label={props.label} className={props.triggerClassName ?? 'ui-menu-trigger'}>
        {props.trigger}
      </Button>
      <Popover
        placement="bottom end"
        className={['ui-popover', props.popoverClassName].filter(Boolean).join(' ')}
        style={props.width ? { inlineSize: props.width } : undefined}
      >
        <Menu aria-label={props.label} disabledKeys={disabledKeys} onAction={(key: Key) => onAction(String(key))} className="ui-menu">
          {actions.map((action) => (
            <MenuItem
              key={action.id}
              id={action.id}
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
