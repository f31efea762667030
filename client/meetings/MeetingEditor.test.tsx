// @vitest-environment jsdom
// The meeting editor's save run over the real database: two sections typed
// within the delay save in one run with one device-label lookup, and a failed
// run keeps its changes pending until the next one.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setHostTransport } from '../host';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { resetDeviceLabelForTests } from '../notes/deviceLabel';
import { failingNthWrite } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { MeetingEditor } from './MeetingEditor';
import { createMeeting } from './meetingRepository';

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

async function openEditor(adapter = seeded().adapter) {
  const noteId = newUuidV7();
  await createMeeting(seeded().adapter, { noteId, workspaceId: seeded().work });
  let writes = 0;
  render(
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <MeetingEditor adapter={adapter} noteId={noteId} reloadToken={0} onWrote={() => (writes += 1)} renderActionItems={() => null} />
      </TranslatorProvider>
    </UiProvider>,
  );
  await screen.findByRole('textbox', { name: 'Agenda' });
  return { noteId, writes: () => writes };
}

const type = (name: string, value: string) => fireEvent.change(screen.getByRole('textbox', { name }), { target: { value } });

const stored = async () =>
  (
    await seeded().adapter.select('SELECT section, text, device_label FROM note_block WHERE deleted_at IS NULL ORDER BY section, order_key')
  ).map((row) => `${String(row.section)}:${String(row.text)}:${String(row.device_label)}`);

describe('the meeting editor', () => {
  it('saves two sections typed within the delay in one run, asking for the label once', async () => {
    const editor = await openEditor();
    type('Agenda', 'Budget\nHiring');
    type('Decisions', 'Hire two');
    await waitFor(() => expect(editor.writes()).toBe(1), { timeout: 3000 });
    expect(await stored()).toEqual(['agenda:Budget:Desk', 'agenda:Hiring:Desk', 'decisions:Hire two:Desk']);
    expect(labelCalls).toBe(1);
  });

  it('keeps the changes of a failed run and saves them with the next change', async () => {
    const failing = failingNthWrite(seeded().adapter);
    const editor = await openEditor(failing);
    failing.failWrite(1);
    type('Agenda', 'Budget');
    await screen.findByRole('alert', {}, { timeout: 3000 });
    expect(await stored()).toEqual([]);
    type('Notes', 'Numbers look fine');
    fireEvent.blur(screen.getByRole('textbox', { name: 'Notes' }));
    await waitFor(() => expect(editor.writes()).toBe(1), { timeout: 3000 });
    expect(await stored()).toEqual(['agenda:Budget:Desk', 'notes:Numbers look fine:Desk']);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
