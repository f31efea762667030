// A brainstorm: its header, and the board of Unsorted and the cluster lanes.
import { useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import { KanbanGroup, KanbanLane } from '../ui/KanbanLane';
import { LoadErrorView } from '../screens/loadState';
import { Button, isCommitEnter } from '../ui';
import { MoreIcon } from '../ui/icons';
import { MenuButton } from '../ui/Menu';
import type { IdeaCard } from './brainstormRepository';
import type { BrainstormCounts, BrainstormLane } from './brainstormLanes';
import { clusterOf, IdeaEditBox, laneData, NameBox, NewIdeaBox } from './BoardFields';
import { IdeaCardItem, kNoHandle } from './IdeaCardItem';
import { PhoneBrainstormBoard } from './PhoneBrainstormBoard';
import { useBrainstormBoard, type BrainstormBoardModel } from './useBrainstormBoard';

const kGroup = 'brainstorm-cards';
// The grip a cluster lane is dragged by: two vertical ellipses.
const kGrip = '\u22ee\u22ee';

export interface BrainstormScreenProps {
  readonly adapter: DatabaseAdapter;
  readonly brainstormId: string;
  readonly isPhone: boolean;
  readonly reloadToken: unknown;
  readonly onWrote: () => void;
  readonly onBack: () => void;
  readonly onMakeTask: (card: { id: string; text: string; workspaceId: string }) => void;
}

export function BrainstormScreen(props: BrainstormScreenProps) {
  const { t } = useTranslator();
  const model = useBrainstormBoard(props);
  const makeTask = (card: IdeaCard) => {
    if (model.board) props.onMakeTask({ id: card.id, text: card.text, workspaceId: model.board.workspaceId });
  };
  return (
    <div className="bs-root">
      {/* On the desktop too: the board takes the notes list's room, and this brings the list back. */}
      <div className="bs-back">
        <Button variant="ghost" data-back-closes onPress={props.onBack}>
          <span className="mirror-rtl" aria-hidden="true">
            ←
          </span>
          {t('projects.back')}
        </Button>
      </div>
      <BrainstormHeader
        title={model.board?.title ?? ''}
        counts={model.counts}
        onRename={model.rename}
        onAddIdea={model.addIdea}
      />
      {props.isPhone ? (
        <PhoneBrainstormBoard model={model} onMakeTask={makeTask} />
      ) : (
        <DesktopBrainstormBoard model={model} onMakeTask={makeTask} />
      )}
    </div>
  );
}

export function BrainstormHeader(props: {
  readonly title: string;
  readonly counts: BrainstormCounts;
  readonly onRename: (title: string) => void;
  readonly onAddIdea: (text: string) => void;
}) {
  const { t, tFormat, formatCount } = useTranslator();
  const [title, setTitle] = useState<string | null>(null);
  const commitTitle = () => {
    if (title !== null && title !== props.title) props.onRename(title);
    setTitle(null);
  };
  const ideas = props.counts.ideas;
  return (
    <div className="mh-root bs-header">
      <input
        className="ui-input ne-title"
        dir="auto"
        aria-label={t('brainstorm.title')}
        placeholder={t('brainstorm.untitled')}
        value={title ?? props.title}
        onChange={(event) => setTitle(event.target.value)}
        onKeyDown={(event) => {
          if (isCommitEnter(event)) commitTitle();
        }}
        onBlur={commitTitle}
      />
      <p className="mh-label">
        {tFormat(ideas === 1 ? 'brainstorm.ideaCount.one' : 'brainstorm.ideaCount.other', { N: formatCount(ideas) })}
        {' \u00b7 '}
        {tFormat('brainstorm.becameTask', { M: formatCount(props.counts.becameTask) })}
      </p>
      <NewIdeaBox className="ui-input bs-idea-box" onAdd={props.onAddIdea} />
    </div>
  );
}

export function DesktopBrainstormBoard(props: {
  readonly model: BrainstormBoardModel;
  readonly onMakeTask: (card: IdeaCard) => void;
}) {
  const { t } = useTranslator();
  const { model } = props;
  const [editing, setEditing] = useState<string | null>(null);
  if (model.state === 'error') {
    return <LoadErrorView messageKey="brainstorm.loadFailed" actionKey="states.error.retry" onReload={model.reload} />;
  }
  if (model.lanes === null) {
    return (
      <div className="bd-host bd-loading" aria-hidden="true">
        {[0, 1, 2].map((lane) => (
          <div key={lane} className="bd-loading-lane">
            <div className="bd-loading-card" />
            <div className="bd-loading-card" />
          </div>
        ))}
      </div>
    );
  }
  const lanes = model.lanes;
  const laneName = (lane: BrainstormLane) => lane.name ?? t('brainstorm.unsorted');
  const choices = lanes.map((lane) => ({ id: lane.clusterId, name: laneName(lane) }));
  return (
    <section className="bd-host kb-host" aria-label={t('brainstorm.new')}>
      {model.moveError !== null && (
        <p className="board-alert" role="alert">
          {model.moveError}
        </p>
      )}
      <KanbanGroup<string>
        group={kGroup}
        lanes={lanes.map((lane) => ({ lane: laneData(lane.clusterId), ids: lane.cards.map((card) => card.id) }))}
        onDrop={(drop) =>
          model.onDrop({
            fromData: clusterOf(drop.fromLane),
            toData: clusterOf(drop.toLane),
            fromIndex: drop.fromIndex,
            toIndex: drop.toIndex,
          })
        }
        onLaneReorder={model.onClusterReorder}
        renderOverlay={(id) => {
          const card = lanes.flatMap((lane) => lane.cards).find((candidate) => candidate.id === id);
          return card ? (
            <div className="kb-card bs-card is-overlay">
              <IdeaCardItem card={card} handle={kNoHandle} menu={null} />
            </div>
          ) : null;
        }}
      >
        {/* The new-cluster cell stands after the lanes, below their scroller, always in view. */}
        <div className="bd-board">
          <div className="bd-lanes">
            {lanes.map((lane) => (
              <KanbanLane<IdeaCard>
                key={laneData(lane.clusterId)}
                laneData={laneData(lane.clusterId)}
                name={laneName(lane)}
                count={lane.cards.length}
                items={lane.cards}
                emptyText={t('brainstorm.empty')}
                className="bd-lane kb-list"
                itemClassName="kb-card bs-card"
                grip={lane.clusterId === null ? undefined : kGrip}
                headEnd={lane.clusterId === null ? undefined : <ClusterMenu lane={lane} lanes={lanes} model={model} />}
                renderItem={(card, handle) =>
                  editing === card.id ? (
                    <IdeaEditBox
                      text={card.text}
                      onDone={(text) => {
                        setEditing(null);
                        if (text !== null) model.editIdea(card.id, text);
                      }}
                    />
                  ) : (
                    <IdeaCardItem
                      card={card}
                      handle={handle}
                      menu={
                        <IdeaCardActions
                          card={card}
                          clusters={choices.filter((choice) => choice.id !== lane.clusterId)}
                          onMakeTask={() => props.onMakeTask(card)}
                          onMoveTo={(clusterId) => model.moveIdea(card.id, clusterId)}
                          onEdit={() => setEditing(card.id)}
                          onDelete={() => model.deleteIdea(card.id)}
                        />
                      }
                    />
                  )
                }
              />
            ))}
          </div>
          <NewClusterCell onAdd={model.addCluster} />
        </div>
      </KanbanGroup>
    </section>
  );
}

// A cluster lane's menu: the lane's moves for those who do not drag, and its rename.
function ClusterMenu(props: { lane: BrainstormLane; lanes: readonly BrainstormLane[]; model: BrainstormBoardModel }) {
  const { t } = useTranslator();
  const [renaming, setRenaming] = useState(false);
  const index = props.lanes.indexOf(props.lane);
  const clusterId = props.lane.clusterId as string;
  if (renaming) {
    return (
      <NameBox
        initial={props.lane.name ?? ''}
        onDone={(name) => {
          setRenaming(false);
          if (name !== null) props.model.renameCluster(clusterId, name);
        }}
      />
    );
  }
  return (
    <MenuButton<'earlier' | 'later' | 'rename'>
      label={props.lane.name ?? ''}
      trigger={<MoreIcon />}
      className="kb-more bd-lane-menu"
      actions={[
        { id: 'earlier', label: t('brainstorm.moveEarlier'), isDisabled: index <= 1 },
        { id: 'later', label: t('brainstorm.moveLater'), isDisabled: index >= props.lanes.length - 1 },
        { id: 'rename', label: t('brainstorm.rename') },
      ]}
      onAction={(key) => {
        if (key === 'earlier') props.model.moveCluster(clusterId, -1);
        else if (key === 'later') props.model.moveCluster(clusterId, 1);
        else setRenaming(true);
      }}
    />
  );
}

export function IdeaCardActions(props: {
  readonly card: IdeaCard;
  readonly clusters: readonly { id: string | null; name: string }[];
  readonly onMakeTask: () => void;
  readonly onMoveTo: (clusterId: string | null) => void;
  readonly onEdit: () => void;
  readonly onDelete: () => void;
}) {
  const { t } = useTranslator();
  const act = (id: string) => {
    if (id === 'task') props.onMakeTask();
    else if (id === 'edit') props.onEdit();
    else if (id === 'delete') props.onDelete();
    else if (id.startsWith('to:')) props.onMoveTo(clusterOf(id.slice(3)));
  };
  return (
    <MenuButton<string>
      label={t('brainstorm.ideaActions')}
      trigger={<MoreIcon />}
      className="kb-more"
      popoverClassName="ui-popover card-actions-popup"
      actions={[
        ...(props.card.taskId === null ? [{ id: 'task', label: t('brainstorm.makeTask') }] : []),
        {
          heading: t('brainstorm.moveToCluster'),
          actions: props.clusters.map((cluster) => ({ id: `to:${laneData(cluster.id)}`, label: cluster.name })),
        },
        { id: 'edit', label: t('brainstorm.edit') },
        { id: 'delete', label: t('brainstorm.deleteIdea'), isDanger: true },
      ]}
      onAction={act}
    />
  );
}

function NewClusterCell(props: { readonly onAdd: (name: string) => void }) {
  const { t } = useTranslator();
  const [open, setOpen] = useState(false);
  return (
    <div className="bd-new-cluster">
      {open ? (
        <NameBox
          initial=""
          onDone={(name) => {
            setOpen(false);
            if (name !== null) props.onAdd(name);
          }}
        />
      ) : (
        <Button variant="ghost" onPress={() => setOpen(true)}>
          {t('brainstorm.newCluster')}
        </Button>
      )}
    </div>
  );
}
