// @vitest-environment jsdom
// The Today pane's own writes on a real database: a done check the database refuses is shown,
// reported and put back.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostRejection } from '../host';
import { newUuidV7 } from '../data/uuid';
import { createTask, setTasksPlanDate } from '../tasks/model/taskRepository';
import { failingNthWrite } from '../test-support/failingWrites';
import '../test-support/jsdomGaps';
import { renderScreen, testEnvironment } from '../test-support/renderScreen';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { boardTask } from '../test-support/taskFixtures';
import { listWorkspaces } from '../workspaces/workspaceStore';
import { TodayPane } from './TodayPane';

const database = seededDatabasePerFile();
afterEach(cleanup);

const kToday = '2026-05-04';

describe("the Today pane's writes", () => {
  it('shows, reports and puts back a done check the database refuses', async () => {
    const { adapter, work } = database();
    const taskId = newUuidV7();
    await createTask(adapter, { taskId, opId: newUuidV7(), workspaceId: work, fields: { title: 'Send the invoice' } });
    await setTasksPlanDate(adapter, [boardTask({ id: taskId, workspace_id: work, plan_date: null })], kToday);
    const refusal = new HostRejection('database is locked', 'busy');
    const failing = failingNthWrite(adapter, 1, refusal);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const onNotice = vi.fn();
    renderScreen(testEnvironment(failing, { workspaces: await listWorkspaces(adapter) }), () => (
      <TodayPane
        view="today-plan"
        today={kToday}
        reviewDay={null}
        capacityMinutes={360}
        onCreateTask={vi.fn()}
        onCommittedChange={vi.fn()}
        onNotice={onNotice}
        onCloseReview={vi.fn()}
        summary={{ bullets: [], source: 'device', pending: false }}
      />
    ));
    const box = await screen.findByRole<HTMLInputElement>('checkbox', { name: 'Mark Send the invoice done' });
    fireEvent.click(box);
    await waitFor(() => expect(onNotice).toHaveBeenCalledWith('board.moveFailed'));
    expect(warn).toHaveBeenCalledWith('failed to mark the task done', refusal);
    await waitFor(() => expect(box.checked).toBe(false));
    warn.mockRestore();
  });
});
