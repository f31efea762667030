// @vitest-environment jsdom
// The meeting editor's save run over the real database: two sections typed
// within the delay save in one run with one device-label lookup, a failed run
// keeps its changes pending until the next one, a run refused part way stores
// each paragraph once when saved again, a paragraph holding a line break stays
// one paragraph, and leaving the page saves what is pending.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { HostRejection, setHostTransport } from '../host';
import { flushBeforeLeaving } from '../host/pageLeave';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { resetDeviceLabelForTests } from '../notes/deviceLabel';
import { failingNthWrite } from '../test-support/failingWrites';
import { heldReads } from '../test-support/heldReads';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { whileDiskFull } from '../test-support/testDatabase';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { MeetingEditor } from './MeetingEditor';
import { createMeeting, saveMeetingSection } from './meetingRepository';

const seeded = seededDatabasePerFile();
let labelCalls = 0;

beforeEach(() => {
  labelCalls = 0;
  resetDeviceLabelForTests();
  setHostTransport({
    call: () => {
      labelCalls += 1;
      return Promise.resolve('Desk');
    },
  });
});
afterEach(() => {
  cleanup();
  setHostTransport(null);
});

async function openEditor(adapter = seeded().adapter, before?: (noteId: string) => Promise<unknown>) {
  const noteId = newUuidV7();
  await createMeeting(seeded().adapter, { noteId, workspaceId: seeded().work });
  await before?.(noteId);
  let writes = 0;
  const view = (reloadToken: number) => (
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <MeetingEditor
          adapter={adapter}
          noteId={noteId}
          reloadToken={reloadToken}
          onWrote={() => (writes += 1)}
          renderActionItems={() => null}
        />
      </TranslatorProvider>
    </UiProvider>
  );
  const { rerender } = render(view(0));
  await screen.findByRole('region', { name: 'Agenda' });
  return { noteId, writes: () => writes, reload: (token: number) => rerender(view(token)) };
}

// Paragraph `index` of a section.
const paragraph = (section: string, index = 0) =>
  within(screen.getByRole('region', { name: section })).getAllByRole<HTMLTextAreaElement>('textbox')[index] as HTMLTextAreaElement;
const type = (section: string, value: string, index = 0) => fireEvent.change(paragraph(section, index), { target: { value } });
// Enter at the end of a paragraph opens the next one.
const enter = (section: string, index = 0) => {
  const area = paragraph(section, index);
  area.setSelectionRange(area.value.length, area.value.length);
  fireEvent.keyDown(area, { key: 'Enter' });
};

const stored = async () =>
  (
    await seeded().adapter.select('SELECT section, text, device_label FROM note_block WHERE deleted_at IS NULL ORDER BY section, order_key')
  ).map((row) => `${String(row.section)}:${String(row.text)}:${String(row.device_label)}`);

describe('the meeting editor', () => {
  it('saves two sections typed within the delay in one run, asking for the label once', async () => {
    const editor = await openEditor();
    type('Agenda', 'Budget');
    enter('Agenda');
    type('Agenda', 'Hiring', 1);
    type('Decisions', 'Hire two');
    await waitFor(() => expect(editor.writes()).toBe(1));
    expect(await stored()).toEqual(['agenda:Budget:Desk', 'agenda:Hiring:Desk', 'decisions:Hire two:Desk']);
    expect(labelCalls).toBe(1);
  });

  it('keeps the changes of a failed run and saves them with the next change', async () => {
    const failing = failingNthWrite(seeded().adapter);
    const editor = await openEditor(failing);
    failing.failWrite(1);
    type('Agenda', 'Budget');
    await screen.findByRole('alert', {});
    expect(await stored()).toEqual([]);
    type('Notes', 'Numbers look fine');
    fireEvent.blur(paragraph('Notes'));
    await waitFor(() => expect(editor.writes()).toBe(1));
    expect(await stored()).toEqual(['agenda:Budget:Desk', 'notes:Numbers look fine:Desk']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('names a read-only file and saves by itself when it can write again', async () => {
    const failing = failingNthWrite(seeded().adapter);
    const editor = await openEditor(failing);
    failing.failWrite(1, new HostRejection('attempt to write a readonly database', 'read_only'));
    type('Agenda', 'Budget');
    expect(
      await screen.findByText(
        "Couldn't save this: the database file is read-only. Let your account write to the file and its folder; it is saved by itself then.",
      ),
    ).toBeTruthy();
    expect(await stored()).toEqual([]);
    // No further change: the refused run is tried again by itself.
    await waitFor(async () => expect(await stored()).toEqual(['agenda:Budget:Desk']), { timeout: 15_000 });
    await waitFor(() => expect(editor.writes()).toBe(1));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps a section refused for a full disk after the meeting is left, shows it when opened again, and stores it once there is room', async () => {
    const { db, adapter } = seeded();
    const editor = await openEditor();
    const sectionTexts = async () =>
      (
        await adapter.select(
          "SELECT text FROM note_block WHERE note_id = ? AND section = 'agenda' AND deleted_at IS NULL ORDER BY order_key",
          [editor.noteId],
        )
      ).map((row) => String(row.text));
    const long = `Budget ${'and more '.repeat(50_000)}`;
    await whileDiskFull(db, async () => {
      type('Agenda', long);
      fireEvent.blur(paragraph('Agenda'));
      await screen.findByRole('alert');
      cleanup();
      await new Promise((resolve) => setTimeout(resolve, 100));
      render(
        <UiProvider locale="en">
          <TranslatorProvider locale="en">
            <MeetingEditor
              adapter={adapter}
              noteId={editor.noteId}
              reloadToken={0}
              onWrote={() => undefined}
              renderActionItems={() => null}
            />
          </TranslatorProvider>
        </UiProvider>,
      );
      await waitFor(() => expect(paragraph('Agenda').value).toBe(long));
      expect(await sectionTexts()).toEqual([]);
      cleanup();
      // The close's own save is refused too before the room comes back.
      await new Promise((resolve) => setTimeout(resolve, 300));
    });
    await waitFor(async () => expect(await sectionTexts()).toEqual([long]), { timeout: 15_000 });
  });

  it('keeps a paragraph holding a line break whole when the section is edited again', async () => {
    await openEditor(seeded().adapter, (noteId) =>
      saveMeetingSection(seeded().adapter, noteId, 'decisions', ['Hire two\nstart in May', 'Budget ok'], 'Desk'),
    );
    expect(paragraph('Decisions').value).toBe('Hire two\nstart in May');
    type('Decisions', 'Budget ok, signed', 1);
    fireEvent.blur(paragraph('Decisions', 1));
    await waitFor(async () =>
      expect(await stored()).toEqual(['decisions:Hire two\nstart in May:Desk', 'decisions:Budget ok, signed:Desk']),
    );
  });

  it('stores each paragraph once when a run the disk refused part way is saved again', async () => {
    await openEditor(seeded().adapter, (noteId) => saveMeetingSection(seeded().adapter, noteId, 'agenda', ['Budget'], 'Desk'));
    // The disk refuses the second paragraph of the run.
    await seeded().adapter.execute(
      "CREATE TRIGGER refuse_roadmap BEFORE INSERT ON note_block WHEN NEW.text = 'Roadmap' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
    );
    try {
      // Two lines pasted at the end of "Budget" make one run of two new paragraphs.
      const budget = paragraph('Agenda');
      budget.focus();
      budget.setSelectionRange(budget.value.length, budget.value.length);
      fireEvent.paste(budget, { clipboardData: { getData: (type: string) => (type === 'text/plain' ? '\nHiring\nRoadmap' : '') } });
      await screen.findByRole('alert');
    } finally {
      await seeded().adapter.execute('DROP TRIGGER IF EXISTS refuse_roadmap');
    }
    expect(await stored()).toEqual(['agenda:Budget:Desk']);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(await stored()).toEqual(['agenda:Budget:Desk', 'agenda:Hiring:Desk', 'agenda:Roadmap:Desk']);
  });

  it('keeps a paragraph made by a key that comes just as a reload is answered, and its focus', async () => {
    const held = heldReads(seeded().adapter);
    const editor = await openEditor(held);
    type('Agenda', 'Budget');
    enter('Agenda');
    fireEvent.blur(paragraph('Agenda', 1));
    await waitFor(async () => expect(await stored()).toEqual(['agenda:Budget:Desk', 'agenda::Desk']));
    // The reload of that save brings the new paragraph's id; the next Enter comes before it is drawn.
    held.hold('SELECT id, section FROM note_block');
    editor.reload(1);
    await waitFor(() => expect(held.waiting).toBe(1));
    await act(async () => {
      held.release();
      await new Promise((resolve) => setTimeout(resolve, 0));
      enter('Agenda', 1);
    });
    const agenda = within(screen.getByRole('region', { name: 'Agenda' })).getAllByRole<HTMLTextAreaElement>('textbox');
    expect(agenda.map((area) => area.value)).toEqual(['Budget', '', '']);
    expect(document.activeElement).toBe(agenda[2]);
    fireEvent.blur(agenda[2] as HTMLElement);
    await waitFor(async () => expect(await stored()).toEqual(['agenda:Budget:Desk', 'agenda::Desk', 'agenda::Desk']));
  });

  it('saves what is pending at once when the page goes away', async () => {
    await openEditor();
    type('Notes', 'Typed just before closing');
    // Long before the save delay ends.
    await flushBeforeLeaving();
    expect(await stored()).toEqual(['notes:Typed just before closing:Desk']);
  });
});
