import { Button, Header, Menu, MenuItem, MenuSection, MenuTrigger, Popover, type Key } from 'react-aria-components';
import { useTranslator, type TextKey } from '../i18n/translator';
import { BOARD_LANES, LANE_LABEL_KEYS, type BoardLane } from '../tasks/boardLanes';
import { MoreIcon } from '../ui/icons';

export interface CardActionsMenuProps {
  currentLane: BoardLane;
  onOpen: () => void;
  onMoveTo: (lane: BoardLane) => void;
  onMoveToBacklog?: () => void;
  onDelete: () => void;
  /** Set by a long press on the phone; the menu is its own otherwise. */
  isOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
}

/** The card's overflow menu: open, move to another lane or the backlog, delete. */
export function CardActionsMenu(props: CardActionsMenuProps) {
  const { t } = useTranslator();
  const act = (key: Key) => {
    const id = String(key);
    if (id === 'open') props.onOpen();
    else if (id === 'backlog') props.onMoveToBacklog?.();
    else if (id === 'delete') props.onDelete();
    else if (id.startsWith('lane:')) props.onMoveTo(id.slice(5) as BoardLane);
  };
  const others = BOARD_LANES.filter((lane) => lane !== props.currentLane);
  return (
    <MenuTrigger isOpen={props.isOpen} onOpenChange={props.onOpenChange}>
      <Button className="kb-card-actions" aria-label={t('board.card.actions')}>
        <MoreIcon />
      </Button>
      <Popover className="ui-popover card-actions-popover" placement="bottom end">
        <Menu aria-label={t('taskList.row.actionsSheetAriaLabel')} className="ui-menu" onAction={act}>
          <MenuItem id="open" className="ui-menu-item">
            {t('board.card.open')}
          </MenuItem>
          <MenuSection className="ui-menu-section">
            <Header className="ui-menu-header">{t('board.card.moveTo')}</Header>
            {others.map((lane) => (
              <MenuItem key={lane} id={`lane:${lane}`} className="ui-menu-item">
                {t(LANE_LABEL_KEYS[lane] as TextKey)}
              </MenuItem>
            ))}
          </MenuSection>
          {props.onMoveToBacklog ? (
            <MenuItem id="backlog" className="ui-menu-item">
              {t('backlog.card.moveToBacklog')}
            </MenuItem>
          ) : null}
          <MenuItem id="delete" className="ui-menu-item is-danger">
            {t('board.card.delete')}
          </MenuItem>
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}
