// The pane that holds an open meeting or brainstorm. Until the notes screen
// hands items over, it offers the two new-item buttons of that screen.
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { useTranslator } from '../i18n/translator';
import { BrainstormScreen } from '../brainstorms/BrainstormScreen';
import { createBrainstorm } from '../brainstorms/brainstormRepository';
import { ActionItemList } from '../meetings/ActionItemList';
import type { ActionItem } from '../meetings/actionItemRepository';
import { MeetingEditor } from '../meetings/MeetingEditor';
import { createMeeting } from '../meetings/meetingRepository';
import { Button } from '../ui';

export interface OpenNoteItem {
  readonly kind: 'meeting' | 'brainstorm';
  readonly id: string;
}

export interface NoteKindPaneProps {
  readonly adapter: DatabaseAdapter;
  readonly reloadToken: unknown;
  readonly isPhone: boolean;
  readonly workspaceId: string | null;
  readonly open: OpenNoteItem | null;
  readonly onOpen: (item: OpenNoteItem | null) => void;
  readonly onWrote: () => void;
  readonly onMakeActionTask: (item: ActionItem, noteId: string) => void;
  readonly onMakeIdeaTask: (card: { id: string; text: string; workspaceId: string }) => void;
}

export function NoteKindPane(props: NoteKindPaneProps) {
  const { t } = useTranslator();
  const { adapter, open, workspaceId } = props;
  const create = (kind: OpenNoteItem['kind']) => {
    const id = newUuidV7();
    const made =
      kind === 'meeting'
        ? createMeeting(adapter, { noteId: id, workspaceId })
        : createBrainstorm(adapter, { brainstormId: id, workspaceId });
    made.then(
      () => {
        props.onWrote();
        props.onOpen({ kind, id });
      },
      (error: unknown) => console.warn('failed to create the note', error),
    );
  };
  if (open === null) {
    return (
      <div className="note-kind-new">
        <Button variant="secondary" isDisabled={workspaceId === null} onPress={() => create('meeting')}>
          {t('meetings.new.meeting')}
        </Button>
        <Button variant="secondary" isDisabled={workspaceId === null} onPress={() => create('brainstorm')}>
          {t('brainstorm.new')}
        </Button>
      </div>
    );
  }
  if (open.kind === 'brainstorm') {
    return (
      <BrainstormScreen
        key={open.id}
        adapter={adapter}
        brainstormId={open.id}
        isPhone={props.isPhone}
        reloadToken={props.reloadToken}
        onWrote={props.onWrote}
        onBack={() => props.onOpen(null)}
        onMakeTask={props.onMakeIdeaTask}
      />
    );
  }
  return (
    <MeetingEditor
      key={open.id}
      adapter={adapter}
      noteId={open.id}
      reloadToken={props.reloadToken}
      onWrote={props.onWrote}
      renderActionItems={(noteId, attendees) => (
        <ActionItemList
          adapter={adapter}
          noteId={noteId}
          attendees={attendees}
          reloadToken={props.reloadToken}
          onWrote={props.onWrote}
          onMakeTask={(item) => props.onMakeActionTask(item, noteId)}
        />
      )}
    />
  );
}
