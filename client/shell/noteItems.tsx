// Meetings and brainstorms inside the notes screen: how they are created and
// which editor an open one shows.
import type { ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { BrainstormScreen } from '../brainstorms/BrainstormScreen';
import { createBrainstorm } from '../brainstorms/brainstormRepository';
import { ActionItemList } from '../meetings/ActionItemList';
import type { ActionItem } from '../meetings/actionItemRepository';
import { MeetingEditor } from '../meetings/MeetingEditor';
import { createMeeting } from '../meetings/meetingRepository';
import type { NoteBlockView } from '../notes/noteRepository';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export function createNoteItem(
  adapter: DatabaseAdapter,
  kind: 'meeting' | 'brainstorm',
  id: string,
  workspaceId: string | null,
): Promise<void> {
  return kind === 'meeting'
    ? createMeeting(adapter, { noteId: id, workspaceId })
    : createBrainstorm(adapter, { brainstormId: id, workspaceId });
}

export interface NoteItemEditorProps {
  readonly adapter: DatabaseAdapter;
  readonly item: { readonly id: string; readonly type: string };
  readonly reloadToken: unknown;
  readonly isPhone: boolean;
  readonly renderPair: (copy: NoteBlockView, original: NoteBlockView) => ReactNode;
  readonly onClose: () => void;
  readonly onWrote: () => void;
  readonly onMakeActionTask: (item: ActionItem, noteId: string) => void;
  readonly onMakeIdeaTask: (card: { id: string; text: string; workspaceId: string }) => void;
}

export type NoteItemOwnProps = ScreenOwnProps<NoteItemEditorProps>;

/** The editor of an open meeting or brainstorm; null for a plain note, which the notes screen edits itself. */
export function noteItemEditor(props: NoteItemOwnProps): ReactNode | null {
  const { type, id } = props.item;
  return type === 'brainstorm' || type === 'meeting' ? <NoteItemEditor key={id} {...props} /> : null;
}

function NoteItemEditor(own: NoteItemOwnProps) {
  const props = useScreenProps(own);
  const { adapter, item } = props;
  if (item.type === 'brainstorm') {
    return (
      <BrainstormScreen
        adapter={adapter}
        brainstormId={item.id}
        isPhone={props.isPhone}
        reloadToken={props.reloadToken}
        onWrote={props.onWrote}
        onBack={props.onClose}
        onMakeTask={props.onMakeIdeaTask}
      />
    );
  }
  return (
    <MeetingEditor
      adapter={adapter}
      noteId={item.id}
      reloadToken={props.reloadToken}
      onWrote={props.onWrote}
      renderPair={(copy, original) => (original === null ? null : props.renderPair(copy, original))}
      renderActionItems={(noteId, attendees) => (
        <ActionItemList
          adapter={adapter}
          noteId={noteId}
          attendees={attendees}
          reloadToken={props.reloadToken}
          onWrote={props.onWrote}
          onMakeTask={(actionItem) => props.onMakeActionTask(actionItem, noteId)}
        />
      )}
    />
  );
}
