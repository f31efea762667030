import { useTranslator, type TextKey } from '../i18n/translator';
import { BOARD_LANES, LANE_LABEL_KEYS, type BoardLane } from '../tasks/model/boardLanes';
import { MenuButton, type MenuAction, type MenuGroup } from '../ui/Menu';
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

type CardAction = 'open' | 'backlog' | 'delete' | `lane:${BoardLane}`;

/** The card's overflow menu: open, move to another lane or the backlog, delete. */
export function CardActionsMenu(props: CardActionsMenuProps) {
  const { t } = useTranslator();
  const act = (id: CardAction) => {
    if (id === 'open') props.onOpen();
    else if (id === 'backlog') props.onMoveToBacklog?.();
    else if (id === 'delete') props.onDelete();
    else props.onMoveTo(id.slice(5) as BoardLane);
  };
  const others = BOARD_LANES.filter((lane) => lane !== props.currentLane);
  const actions: (MenuAction<CardAction> | MenuGroup<CardAction>)[] = [
    { id: 'open', label: t('board.card.open') },
    {
      heading: t('board.card.moveTo'),
      actions: others.map((lane) => ({ id: `lane:${lane}` as const, label: t(LANE_LABEL_KEYS[lane] as TextKey) })),
    },
    ...(props.onMoveToBacklog ? [{ id: 'backlog' as const, label: t('backlog.card.moveToBacklog') }] : []),
    { id: 'delete', label: t('board.card.delete'), isDanger: true },
  ];
  return (
    <MenuButton
      label={t('board.card.actions')}
      menuLabel={t('taskList.row.actionsSheetAriaLabel')}
      trigger={<MoreIcon />}
      actions={actions}
      onAction={act}
      className="kb-card-actions"
      popoverClassName="ui-popover card-actions-popover"
      deferred
      {...(props.isOpen !== undefined && { isOpen: props.isOpen })}
      {...(props.onOpenChange !== undefined && { onOpenChange: props.onOpenChange })}
    />
  );
}
