// @vitest-environment jsdom
// The briefing's summary over a real sync client against the test sync server:
// which summary shows, and when a request goes out.
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SummaryAnswer } from '../../tools/sync-server/state';
import type { SyncServer } from '../../tools/sync-server/server';
import type { LocalDate } from '../data/localDate';
import type { Locale } from '../i18n/locale';
import { boardTask } from '../test-support/taskFixtures';
import { createTask, devicesPerFile, workId, type TestDevice } from '../test-support/testDevices';
import type { Workspace } from '../workspaces/workspaceStore';
import { buildBriefingFacts, type BriefingFacts } from './briefingFacts';
import { useBriefingSummary, withDeviceBullets, type BriefingSummarySource } from './useBriefingSummary';

let server: SyncServer;
let a: TestDevice;
devicesPerFile(1, (started, [first]) => {
  server = started;
  a = first as TestDevice;
});
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  // A case signs the device out; the next starts signed in.
  a.token = 'ta';
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const today: LocalDate = '2026-05-04';
const morning = '07:30';
const at = (hours: number, minutes = 0, day = 4) => new Date(2026, 4, day, hours, minutes);

// One overdue task on the device: the device's summary has one bullet about it.
const workspace: Workspace = { id: 'w', name: 'Work', color: '#000000', seedKey: null, archivedAt: null, createdAt: '' };
const facts: BriefingFacts = buildBriefingFacts(
  [boardTask({ id: 'late', title: 'Late', workspace_id: 'w', deadline: '2026-05-01' })],
  [workspace],
  today,
  'UTC',
  360,
);
const deviceBullets = [{ taskId: 'late', text: null, kind: 'overdue' }];

interface HookProps {
  client: BriefingSummarySource | null;
  today: LocalDate;
  now: Date;
  locale: Locale;
}

function mount(props: Partial<HookProps> = {}) {
  const initialProps: HookProps = { client: a.client, today, now: at(8), locale: 'en', ...props };
  return renderHook((p: HookProps) => useBriefingSummary(p.client, facts, p.today, p.now, morning, p.locale), {
    initialProps,
  });
}

const summaryCalls = () => server.requests.filter((request) => request.path === '/briefing/summary');

describe('the briefing summary', () => {
  it.each<[string, { answer?: SummaryAnswer; signedOut?: boolean }, object]>([
    [
      "the server's bullets, written from the account's rows",
      {},
      {
        source: 'ai',
        bullets: [{ taskId: 'due', text: '“Report” has to be finished by the end of today' }],
      },
    ],
    ['the device bullets when the server writes none', { answer: { kind: 'bullets', bullets: [] } }, { source: 'device' }],
    ['the device bullets and the limit on the budget code', { answer: { kind: 'budgetReached' } }, { source: 'limit' }],
    ['the device bullets when the server fails', { answer: { kind: 'unavailable' } }, { source: 'device' }],
    ['the device bullets when the token is gone', { signedOut: true }, { source: 'device', calls: 0 }],
  ])('shows %s, asking once for the day', async (_, arm, expected) => {
    await createTask(a, await workId(a), { title: 'Report', deadline: today }, 'due');
    await a.client.runSyncCycle();
    if (arm.answer) server.summaryNext(arm.answer);
    if (arm.signedOut) a.token = null;

    const hook = mount();
    expect(hook.result.current.pending).toBe(true);
    await waitFor(() => expect(hook.result.current.pending).toBe(false));
    // The minute tick and a new render of the same day and language ask nothing more.
    hook.rerender({ client: a.client, today, now: at(8, 1), locale: 'en' });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect({ source: hook.result.current.source, bullets: hook.result.current.bullets, calls: summaryCalls().length }).toEqual({
      bullets: deviceBullets,
      calls: 1,
      ...expected,
    });
  });

  it('asks the server nothing signed out or before the morning time, and shows the device bullets', async () => {
    const signedOut = mount({ client: null });
    const early = mount({ now: at(7, 29) });
    await new Promise((resolve) => setTimeout(resolve, 50));
    for (const hook of [signedOut, early]) {
      expect(hook.result.current).toEqual({ bullets: deviceBullets, source: 'device', pending: false });
    }
    expect(summaryCalls()).toEqual([]);
    // At the morning time the tick brings the request.
    early.rerender({ client: a.client, today, now: at(7, 30), locale: 'en' });
    expect(early.result.current.pending).toBe(true);
    await waitFor(() => expect(summaryCalls()).toHaveLength(1));
  });

  it('asks again for a new day and for another language, and keeps a failure for its own key', async () => {
    server.summaryNext({ kind: 'budgetReached' }, { kind: 'bullets', bullets: [{ taskId: 'late', text: 'Late, still' }] });
    const hook = mount();
    await waitFor(() => expect(hook.result.current.source).toBe('limit'));

    hook.rerender({ client: a.client, today: '2026-05-05', now: at(8, 0, 5), locale: 'en' });
    await waitFor(() => expect(hook.result.current.source).toBe('ai'));
    expect(hook.result.current.bullets).toEqual([{ taskId: 'late', text: 'Late, still' }]);

    hook.rerender({ client: a.client, today: '2026-05-05', now: at(8, 0, 5), locale: 'fa' });
    expect(hook.result.current).toMatchObject({ source: 'device', pending: true });
    await waitFor(() => expect(hook.result.current.pending).toBe(false));
    expect(server.summaryRequests.map((request) => [request.localDate, request.locale])).toEqual([
      ['2026-05-04', 'en'],
      ['2026-05-05', 'en'],
      ['2026-05-05', 'fa'],
    ]);
    expect(server.summaryRequests[0]).toMatchObject({ timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone, force: false });
  });

  it('drops an answer that arrives after the day moved on', async () => {
    // The first day's answer is held until the next day's has been shown.
    const release = server.faults.holdNext({ path: '/briefing/summary' });
    server.summaryNext(
      { kind: 'bullets', bullets: [{ taskId: 'late', text: 'New day' }] },
      { kind: 'bullets', bullets: [{ taskId: 'late', text: 'Old day' }] },
    );
    const answered: string[] = [];
    const client: BriefingSummarySource = {
      requestBriefingSummary: async (request) => {
        const answer = await a.client.requestBriefingSummary(request);
        answered.push(request.localDate);
        return answer;
      },
    };
    const hook = mount({ client });
    await waitFor(() => expect(summaryCalls()).toHaveLength(1));
    hook.rerender({ client, today: '2026-05-05', now: at(8, 0, 5), locale: 'en' });
    await waitFor(() => expect(hook.result.current.pending).toBe(false));
    release();
    await waitFor(() => expect(answered).toEqual(['2026-05-05', '2026-05-04']));
    expect(server.summaryRequests.map((request) => request.localDate)).toEqual(['2026-05-05', '2026-05-04']);
    expect(hook.result.current).toEqual({ bullets: [{ taskId: 'late', text: 'New day' }], source: 'ai', pending: false });
  });
});

// The shell asks without facts; the pane that built them adds their bullets wherever the server's summary is not shown.
describe('the summary over the pane’s facts', () => {
  const none = buildBriefingFacts([], [], today, 'UTC', 0);
  it.each([
    { source: 'device', pending: true },
    { source: 'limit', pending: false },
  ] as const)('a $source summary shows the device bullets of the facts', ({ source, pending }) => {
    expect(withDeviceBullets({ bullets: [], source, pending }, facts)).toEqual({ bullets: deviceBullets, source, pending });
  });

  it('keeps the server’s bullets, and a device summary of no facts has none', () => {
    const server = { bullets: [{ taskId: 'late', text: 'Late is late' }], source: 'ai', pending: false } as const;
    expect(withDeviceBullets(server, facts)).toBe(server);
    expect(withDeviceBullets({ bullets: [], source: 'device', pending: false }, none).bullets).toEqual([]);
  });
});
