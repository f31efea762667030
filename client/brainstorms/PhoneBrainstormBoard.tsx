// The phone brainstorm board: lane chips above the current lane; a tap opens
// a card's sheet, a long press drags it, onto another chip to move it there.
import { useEffect, useRef, useState } from 'react';
import { useTranslator } from '../i18n/translator';
import { KanbanGroup, KanbanLane, useKanbanTarget, type LaneDrop } from '../ui/KanbanLane';
import { LoadErrorView } from '../tasks/loadState';
import { BottomSheet, Button } from '../ui';
import type { IdeaCard } from './brainstormRepository';
import type { BrainstormLane } from './brainstormLanes';
import { clusterOf, IdeaEditBox, laneData, NameBox, NewIdeaBox } from './BoardFields';
import type { BrainstormBoardModel } from './useBrainstormBoard';

const kGroup = 'brainstorm-cards';
// A press of this long starts a drag; taps right after it open nothing.
const kLongPressMs = 500;

export function PhoneBrainstormBoard(props: {
  readonly model: BrainstormBoardModel;
  readonly onMakeTask: (card: IdeaCard) => void;
}) {
  const { t } = useTranslator();
  const { model } = props;
  const [chosen, setChosen] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const [open, setOpen] = useState<IdeaCard | null>(null);
  const quietUntil = useRef(0);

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
  const current = lanes.find((lane) => lane.clusterId === chosen) ?? (lanes[0] as BrainstormLane);
  const laneName = (lane: BrainstormLane) => lane.name ?? t('brainstorm.unsorted');
  const allEmpty = lanes.every((lane) => lane.cards.length === 0);

  const onDragEnd = (drop: LaneDrop<string> | null) => {
    setDragging(false);
    quietUntil.current = Date.now() + kLongPressMs;
    if (drop?.target === undefined) return true;
    if (drop.target === laneData(current.clusterId)) return false;
    const cardId = drop.itemId;
    const target = clusterOf(drop.target);
    // The drop itself is cancelled; the card goes to the end of the chip's lane.
    setTimeout(() => model.moveIdea(cardId, target), 0);
    return false;
  };

  return (
    <section className={dragging ? 'kb-host pb-host dragging' : 'kb-host pb-host'} aria-label={t('brainstorm.new')}>
      <KanbanGroup<string>
        group={kGroup}
        lanes={[{ lane: laneData(current.clusterId), ids: current.cards.map((card) => card.id) }]}
        touchDelay={kLongPressMs}
        onDragStart={() => setDragging(true)}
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
        <div className="pb-page">
          <KanbanLane<IdeaCard>
            laneData={laneData(current.clusterId)}
            name={laneName(current)}
            count={current.cards.length}
            items={current.cards}
            emptyText={t('brainstorm.empty')}
            className="bd-lane"
            itemClassName="kb-card bs-card"
            renderItem={(card, handle) => (
              <button
                type="button"
                className="bs-card-inner bs-card-tap"
                {...handle.attributes}
                {...handle.listeners}
                onClick={() => {
                  if (Date.now() >= quietUntil.current) setOpen(card);
                }}
              >
                <span className="bs-card-bar" aria-hidden="true" />
                <span className="bs-card-body">
                  <span className="bs-card-text" dir="auto">
                    {card.text}
                  </span>
                  {card.taskId !== null && <span className="bs-task-pill">{t('brainstorm.taskTag')}</span>}
                </span>
              </button>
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
          onClose={() => setOpen(null)}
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
  const target = useKanbanTarget(data);
  const ref = useRef<HTMLButtonElement | null>(null);
  const isCurrent = props.current;
  useEffect(() => {
    if (isCurrent) ref.current?.scrollIntoView?.({ block: 'nearest', inline: 'center' });
  }, [isCurrent]);
  const hot = props.dragging && target.isOver && !props.current;
  return (
    <button
      ref={(element) => {
        ref.current = element;
        target.ref(element);
      }}
      type="button"
      className={['kb-chip', props.current ? 'on' : null, hot ? 'hot' : null].filter(Boolean).join(' ')}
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
