// The phone brainstorm board: lane chips above the current lane; a tap opens
// a card's sheet, a long press drags it, onto another chip to move it there.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslator } from '../i18n/translator';
import { elementAtDragPoint, toHtmlElement, useHotTarget, type DragPoint } from '../ui/dragTargets';
import { KanbanGroup, KanbanLane, type LaneDrop } from '../ui/KanbanLane';
import { useLongPress } from '../ui/useLongPress';
import { LoadErrorView } from '../screens/loadState';
import { BottomSheet, Button } from '../ui';
import type { IdeaCard } from './brainstormRepository';
import type { BrainstormLane } from './brainstormLanes';
import { clusterOf, IdeaEditBox, laneData, NameBox, NewIdeaBox } from './BoardFields';
import { IdeaCardItem, kNoHandle } from './IdeaCardItem';
import type { BrainstormBoardModel } from './useBrainstormBoard';

const kGroup = 'brainstorm-cards';
// Taps right after a long press open nothing: the finger is still lifting off the card.
const kAfterLongPressMs = 500;

export function PhoneBrainstormBoard(props: {
  readonly model: BrainstormBoardModel;
  readonly onMakeTask: (card: IdeaCard) => void;
}) {
  const { t } = useTranslator();
  const { model } = props;
  const [chosen, setChosen] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  const quietUntil = useRef(0);
  const host = useRef<HTMLElement | null>(null);
  const hot = useHotTarget();
  const canStartDrag = useLongPress(
    host,
    (card) => {
      quietUntil.current = Date.now() + kAfterLongPressMs;
      setOpenId(card.getAttribute('data-id'));
    },
    model.lanes !== null && model.state !== 'loading',
    false,
  );

  if (model.state === 'error') {
    return <LoadErrorView messageKey="brainstorm.loadFailed" actionKey="states.error.retry" onReload={model.reload} />;
  }
  if (model.lanes === null || model.state === 'loading') {
    return (
      <div className="pb-skeleton" aria-hidden="true">
        {[0, 1, 2].map((card) => (
          <div key={card} className="bd-loading-card" />
        ))}
      </div>
    );
  }
  const lanes = model.lanes;
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- a board always has a lane; tsc reads the index as maybe undefined
  const current = lanes.find((lane) => lane.clusterId === chosen) ?? (lanes[0] as BrainstormLane);
  const laneName = (lane: BrainstormLane) => lane.name ?? t('brainstorm.unsorted');
  const allEmpty = lanes.every((lane) => lane.cards.length === 0);
  const open = openId === null ? null : (lanes.flatMap((lane) => lane.cards).find((card) => card.id === openId) ?? null);

  const onDragMove = (point: DragPoint) => {
    const chip = elementAtDragPoint(point, '.kb-chip');
    const data = chip?.getAttribute('data-chip');
    hot.set(chip !== null && data != null && data !== laneData(current.clusterId) ? chip : null);
  };

  const onDragEnd = (_drop: LaneDrop<string> | null, cardId: string) => {
    setDragging(false);
    const chip = hot.current();
    hot.set(null);
    if (chip === null) return true;
    const target = clusterOf(chip.getAttribute('data-chip') ?? '');
    // The drop itself is cancelled; the card goes to the end of the chip's lane.
    setTimeout(() => model.moveIdea(cardId, target), 0);
    return false;
  };

  // A tap anywhere on a card opens its sheet.
  const onTap = (event: MouseEvent) => {
    const card = (event.target as Element).closest('.kb-card');
    const id = card?.getAttribute('data-id');
    if (id != null && Date.now() >= quietUntil.current) setOpenId(id);
  };

  return (
    <section
      ref={host}
      className={dragging ? 'kb-host pb-host dragging' : 'kb-host pb-host'}
      aria-label={t('brainstorm.new')}
    >
      <KanbanGroup<string>
        group={kGroup}
        lanes={[{ lane: laneData(current.clusterId), ids: current.cards.map((card) => card.id) }]}
        immediate={false}
        canStartDrag={(item) => {
          const card = toHtmlElement(item);
          return card !== null && canStartDrag(card);
        }}
        onDragStart={() => setDragging(true)}
        onDragMove={onDragMove}
        onDragEnd={onDragEnd}
        onDrop={(drop) =>
          model.onDrop({
            fromData: clusterOf(drop.fromLane),
            toData: clusterOf(drop.toLane),
            fromIndex: drop.fromIndex,
            toIndex: drop.toIndex,
          })
        }
      >
        <ClusterChips
          lanes={lanes}
          active={current.clusterId}
          dragging={dragging}
          onSelect={setChosen}
          onMove={model.moveCluster}
          onRename={model.renameCluster}
          onAdd={model.addCluster}
        />
        {model.moveError !== null && (
          <p className="board-alert" role="alert">
            {model.moveError}
          </p>
        )}
        {allEmpty && (
          <div className="bp-empty">
            <NewIdeaBox className="ui-input" onAdd={(text) => model.addIdea(text)} />
          </div>
        )}
        <div className="pb-page" onClick={onTap}>
          <KanbanLane<IdeaCard>
            laneData={laneData(current.clusterId)}
            name={laneName(current)}
            count={current.cards.length}
            items={current.cards}
            emptyText={t('brainstorm.empty')}
            className="bd-lane"
            itemClassName="kb-card bs-card"
            renderItem={(card, handle) => (
              <div className="bs-card-tap" {...handle.attributes} {...handle.listeners}>
                <IdeaCardItem card={card} handle={kNoHandle} menu={null} />
              </div>
            )}
          />
        </div>
      </KanbanGroup>
      {open !== null && (
        <CardSheet
          card={open}
          clusters={lanes
            .filter((lane) => lane.clusterId !== open.clusterId)
            .map((lane) => ({ id: lane.clusterId, name: laneName(lane) }))}
          onClose={() => setOpenId(null)}
          onMakeTask={() => props.onMakeTask(open)}
          onMoveTo={(clusterId) => model.moveIdea(open.id, clusterId)}
          onEdit={(text) => model.editIdea(open.id, text)}
          onDelete={() => model.deleteIdea(open.id)}
        />
      )}
    </section>
  );
}

function CardSheet(props: {
  readonly card: IdeaCard;
  readonly clusters: readonly { id: string | null; name: string }[];
  readonly onClose: () => void;
  readonly onMakeTask: () => void;
  readonly onMoveTo: (clusterId: string | null) => void;
  readonly onEdit: (text: string) => void;
  readonly onDelete: () => void;
}) {
  const { t } = useTranslator();
  const [editing, setEditing] = useState(false);
  const then = (action: () => void) => () => {
    props.onClose();
    action();
  };
  return (
    <BottomSheet
      label={t('brainstorm.ideaActions')}
      title={props.card.text}
      onClose={props.onClose}
      className="board-sheet-popup"
    >
      {editing ? (
        <IdeaEditBox
          text={props.card.text}
          onDone={(text) => {
            props.onClose();
            if (text !== null) props.onEdit(text);
          }}
        />
      ) : (
        <div className="bs-sheet-choices">
          {props.card.taskId === null && (
            <Button variant="secondary" onPress={then(props.onMakeTask)}>
              {t('brainstorm.makeTask')}
            </Button>
          )}
          <div role="group" aria-label={t('brainstorm.moveToCluster')} className="bs-sheet-group">
            <h3 className="mne-heading">{t('brainstorm.moveToCluster')}</h3>
            {props.clusters.map((cluster) => (
              <Button key={laneData(cluster.id)} variant="ghost" onPress={then(() => props.onMoveTo(cluster.id))}>
                {cluster.name}
              </Button>
            ))}
          </div>
          <Button variant="ghost" onPress={() => setEditing(true)}>
            {t('brainstorm.edit')}
          </Button>
          <Button variant="danger" onPress={then(props.onDelete)}>
            {t('brainstorm.deleteIdea')}
          </Button>
        </div>
      )}
    </BottomSheet>
  );
}

function LaneChip(props: {
  readonly lane: BrainstormLane;
  readonly name: string;
  readonly current: boolean;
  readonly dragging: boolean;
  readonly onPress: () => void;
}) {
  const { formatCount } = useTranslator();
  const data = laneData(props.lane.clusterId);
  const ref = useRef<HTMLButtonElement | null>(null);
  const isCurrent = props.current;
  useEffect(() => {
    if (isCurrent) ref.current?.scrollIntoView?.({ block: 'nearest', inline: 'center' });
  }, [isCurrent]);
  return (
    <button
      ref={ref}
      type="button"
      className={props.current ? 'kb-chip on' : 'kb-chip'}
      aria-current={props.current ? 'true' : undefined}
      data-chip={data}
      onClick={props.onPress}
    >
      <span dir="auto">{props.name}</span>
      <span className="kb-chip-count">{formatCount(props.lane.cards.length)}</span>
    </button>
  );
}

export function ClusterChips(props: {
  readonly lanes: readonly BrainstormLane[];
  readonly active: string | null;
  readonly dragging: boolean;
  readonly onSelect: (clusterId: string | null) => void;
  readonly onMove: (clusterId: string, step: -1 | 1) => void;
  readonly onRename: (clusterId: string, name: string) => void;
  readonly onAdd: (name: string) => void;
}) {
  const { t } = useTranslator();
  const [menuOpen, setMenuOpen] = useState(false);
  const [naming, setNaming] = useState<'new' | 'rename' | null>(null);
  const index = props.lanes.findIndex((lane) => lane.clusterId === props.active);
  const current = props.lanes[index];
  const name = (lane: BrainstormLane) => lane.name ?? t('brainstorm.unsorted');
  return (
    <>
      <div role="group" aria-label={t('board.phone.chips')} className="kb-chips">
        {props.lanes.map((lane) =>
          naming === 'rename' && lane.clusterId === props.active && lane.clusterId !== null ? (
            <NameBox
              key={laneData(lane.clusterId)}
              initial={lane.name ?? ''}
              onDone={(text) => {
                setNaming(null);
                if (text !== null) props.onRename(lane.clusterId as string, text);
              }}
            />
          ) : (
            <LaneChip
              key={laneData(lane.clusterId)}
              lane={lane}
              name={name(lane)}
              current={lane.clusterId === props.active}
              dragging={props.dragging}
              onPress={() => {
                if (lane.clusterId !== props.active) {
                  props.onSelect(lane.clusterId);
                  setMenuOpen(false);
                } else if (lane.clusterId !== null) setMenuOpen((was) => !was);
              }}
            />
          ),
        )}
        {naming === 'new' ? (
          <NameBox
            initial=""
            onDone={(text) => {
              setNaming(null);
              if (text !== null) props.onAdd(text);
            }}
          />
        ) : (
          <button type="button" className="kb-chip kb-chip-add" onClick={() => setNaming('new')}>
            {`+ ${t('brainstorm.newCluster')}`}
          </button>
        )}
      </div>
      {menuOpen && !props.dragging && current?.clusterId && naming === null && (
        <div role="group" aria-label={name(current)} className="bp-chip-menu">
          <Button
            variant="chip"
            isDisabled={index <= 1}
            onPress={() => {
              setMenuOpen(false);
              props.onMove(current.clusterId as string, -1);
            }}
          >
            {t('brainstorm.moveEarlier')}
          </Button>
          <Button
            variant="chip"
            isDisabled={index >= props.lanes.length - 1}
            onPress={() => {
              setMenuOpen(false);
              props.onMove(current.clusterId as string, 1);
            }}
          >
            {t('brainstorm.moveLater')}
          </Button>
          <Button
            variant="chip"
            onPress={() => {
              setMenuOpen(false);
              setNaming('rename');
            }}
          >
            {t('brainstorm.rename')}
          </Button>
        </div>
      )}
    </>
  );
}
