// A brainstorm: its header, and the board of Unsorted and the cluster lanes.
import { useState, type ReactNode } from 'react';
import {
  Button as AriaButton,
  Header,
  Menu,
  MenuItem,
  MenuSection,
  MenuTrigger,
  Popover,
  type Key,
} from 'react-aria-components';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import { KanbanGroup, KanbanLane } from '../ui/KanbanLane';
import { LoadErrorView } from '../tasks/loadState';
import { Button, isCommitEnter } from '../ui';
import { MoreIcon } from '../ui/icons';
import type { IdeaCard } from './brainstormRepository';
import type { BrainstormCounts, BrainstormLane } from './brainstormLanes';
import { clusterOf, IdeaEditBox, laneData, NameBox, NewIdeaBox } from './BoardFields';
import { PhoneBrainstormBoard } from './PhoneBrainstormBoard';
import { useBrainstormBoard, type BrainstormBoardModel } from './useBrainstormBoard';

const kGroup = 'brainstorm-cards';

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
      {props.isPhone && (
        <div className="bs-back">
          <Button variant="ghost" data-back-closes onPress={props.onBack}>
            {t('projects.back')}
          </Button>
        </div>
      )}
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
      >
        <div className="bd-lanes">
          {lanes.map((lane) => (
            <KanbanLane<IdeaCard>
              key={laneData(lane.clusterId)}
              laneData={laneData(lane.clusterId)}
              name={laneName(lane)}
              count={lane.cards.length}
              items={lane.cards}
              emptyText={t('brainstorm.empty')}
              className="bd-lane"
              itemClassName="kb-card bs-card"
              grip={lane.clusterId === null ? undefined : <ClusterGrip lane={lane} lanes={lanes} model={model} />}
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
          <NewClusterCell onAdd={model.addCluster} />
        </div>
      </KanbanGroup>
    </section>
  );
}

// The lane's name menu on cluster lanes: move the lane or rename it.
function ClusterGrip(props: { lane: BrainstormLane; lanes: readonly BrainstormLane[]; model: BrainstormBoardModel }) {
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
  const act = (key: Key) => {
    if (key === 'earlier') props.model.moveCluster(clusterId, -1);
    else if (key === 'later') props.model.moveCluster(clusterId, 1);
    else if (key === 'rename') setRenaming(true);
  };
  return (
    <MenuTrigger>
      <AriaButton className="kb-list-grip" aria-label={props.lane.name ?? ''}>
        <span aria-hidden="true">{'\u22ee\u22ee'}</span>
      </AriaButton>
      <Popover className="ui-popover" placement="bottom start">
        <Menu aria-label={props.lane.name ?? ''} className="ui-menu bp-chip-menu" onAction={act}>
          <MenuItem id="earlier" className="ui-menu-item" isDisabled={index <= 1}>
            {t('brainstorm.moveEarlier')}
          </MenuItem>
          <MenuItem id="later" className="ui-menu-item" isDisabled={index >= props.lanes.length - 1}>
            {t('brainstorm.moveLater')}
          </MenuItem>
          <MenuItem id="rename" className="ui-menu-item">
            {t('brainstorm.rename')}
          </MenuItem>
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}

export function IdeaCardItem(props: {
  readonly card: IdeaCard;
  readonly handle: { attributes: object; listeners: object };
  readonly menu: ReactNode;
}) {
  const { t } = useTranslator();
  const { card } = props;
  return (
    <div className="bs-card-inner">
      <span className="bs-card-bar" aria-hidden="true" />
      <div className="kb-card-handle bs-card-body" {...props.handle.attributes} {...props.handle.listeners}>
        <span className="bs-card-text" dir="auto">
          {card.text}
        </span>
        {(card.taskId !== null || card.rejected) && (
          <span className="bs-card-meta">
            {card.taskId !== null && <span className="bs-task-pill">{t('brainstorm.taskTag')}</span>}
            {card.rejected && <span className="bs-attention-dot" role="img" aria-label={t('needsAttentionList.heading')} />}
          </span>
        )}
      </div>
      {props.menu}
    </div>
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
  const act = (key: Key) => {
    const id = String(key);
    if (id === 'task') props.onMakeTask();
    else if (id === 'edit') props.onEdit();
    else if (id === 'delete') props.onDelete();
    else if (id.startsWith('to:')) props.onMoveTo(clusterOf(id.slice(3)));
  };
  return (
    <MenuTrigger>
      <AriaButton className="kb-more" aria-label={t('brainstorm.ideaActions')}>
        <MoreIcon />
      </AriaButton>
      <Popover className="ui-popover card-actions-popup" placement="bottom end">
        <Menu aria-label={t('brainstorm.ideaActions')} className="ui-menu" onAction={act}>
          {props.card.taskId === null ? (
            <MenuItem id="task" className="ui-menu-item">
              {t('brainstorm.makeTask')}
            </MenuItem>
          ) : null}
          <MenuSection className="ui-menu-section">
            <Header className="ui-menu-header">{t('brainstorm.moveToCluster')}</Header>
            {props.clusters.map((cluster) => (
              <MenuItem key={laneData(cluster.id)} id={`to:${laneData(cluster.id)}`} className="ui-menu-item">
                {cluster.name}
              </MenuItem>
            ))}
          </MenuSection>
          <MenuItem id="edit" className="ui-menu-item">
            {t('brainstorm.edit')}
          </MenuItem>
          <MenuItem id="delete" className="ui-menu-item is-danger">
            {t('brainstorm.deleteIdea')}
          </MenuItem>
        </Menu>
      </Popover>
    </MenuTrigger>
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
        <Button variant="secondary" onPress={() => setOpen(true)}>
          {t('brainstorm.newCluster')}
        </Button>
      )}
    </div>
  );
}
