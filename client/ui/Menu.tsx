import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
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
  /**
   * Drawn as a plain button until it is first opened (one per card of a long list): the menu's
   * own trigger and state are built then, and kept.
   */
  deferred?: boolean;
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

const kTriggerKeys: ReadonlySet<string> = new Set(['Enter', ' ', 'ArrowDown', 'ArrowUp']);

/** A button that opens a list of actions below it, aligned to its end edge. */
export function MenuButton<K extends string>(props: MenuButtonProps<K>) {
  const [built, setBuilt] = useState<'no' | 'yes' | 'pressed'>(!props.deferred || props.isOpen === true ? 'yes' : 'no');
  if (built === 'no' && props.isOpen === true) setBuilt('yes');
  if (built === 'no') {
    return (
      <button
        type="button"
        aria-label={props.trigger === undefined ? undefined : props.label}
        aria-haspopup="true"
        aria-expanded="false"
        className={props.className ?? 'ui-menu-button'}
        onClick={() => setBuilt('pressed')}
        // As the built trigger does: its presses start no drag of the card around it.
        onPointerDown={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (!kTriggerKeys.has(event.key)) return;
          event.stopPropagation();
          if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
          event.preventDefault();
          setBuilt('pressed');
        }}
      >
        {props.trigger ?? props.label}
      </button>
    );
  }
  return <BuiltMenuButton {...props} openOnMount={built === 'pressed'} />;
}

function BuiltMenuButton<K extends string>(props: MenuButtonProps<K> & { openOnMount: boolean }) {
  const [ownOpen, setOwnOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  // Built by a press: the new trigger takes the focus first, so that closing the menu returns there.
  useLayoutEffect(() => {
    if (!latest.current.openOnMount) return;
    trigger.current?.focus();
    if (latest.current.isOpen === undefined) setOwnOpen(true);
    latest.current.onOpenChange?.(true);
  }, []);
  const controlled = props.isOpen !== undefined;
  return (
    <MenuTrigger
      isOpen={controlled ? props.isOpen : props.deferred ? ownOpen : undefined}
      onOpenChange={(open) => {
        if (!controlled) setOwnOpen(open);
        props.onOpenChange?.(open);
      }}
    >
      <Button
        ref={trigger}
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
