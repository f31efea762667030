import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { MAX_SUMMARY_BULLETS } from './briefing';
import { startSyncServer, type SyncServer } from './server';

let server: SyncServer;
beforeAll(async () => {
  server = await startSyncServer({ tokens: { good: 'alice', other: 'bob' } });
});
afterAll(() => server.close());
beforeEach(() => {
  server.faults.clear();
  server.requests.length = 0;
});

function register(deviceId: unknown, init: { token?: string | null; protocolVersion?: unknown; origin?: string } = {}) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (init.token !== null) headers.Authorization = `Bearer ${init.token ?? 'good'}`;
  if (init.origin) headers.Origin = init.origin;
  const body = { protocolVersion: 'protocolVersion' in init ? init.protocolVersion : 6, deviceId };
  return fetch(`${server.url}/devices/register`, { method: 'POST', headers, body: JSON.stringify(body) });
}

async function codeOf(response: Response): Promise<[number, unknown]> {
  const body = (await response.json()) as { messages: { code?: unknown }[] };
  return [response.status, body.messages[0]?.code ?? null];
}

describe('the test sync server', () => {
  it('listens on the loopback port it reports', () => {
    expect(server.url).toBe(`http://127.0.0.1:${server.port}`);
    expect(server.port).toBeGreaterThan(0);
  });

  it('answers the app origin across origins and exposes the trace id and the wait a 429 asks for', async () => {
    const preflight = await fetch(`${server.url}/devices/register`, {
      method: 'OPTIONS',
      headers: { Origin: 'quorvane://localhost', 'Access-Control-Request-Method': 'POST' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe('quorvane://localhost');
    expect(preflight.headers.get('access-control-allow-headers')).toBe('Authorization, Content-Type');
    expect(preflight.headers.get('access-control-allow-methods')).toBe('GET, POST');

    const answer = await register('d1', { origin: 'quorvane://localhost' });
    expect(answer.headers.get('access-control-allow-origin')).toBe('quorvane://localhost');
    expect(answer.headers.get('access-control-expose-headers')).toBe('X-Trace-Id, Retry-After');
    expect(answer.headers.get('x-trace-id')).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('grants no other origin', async () => {
    const answer = await register('d1', { origin: 'https://elsewhere.example' });
    expect(answer.headers.get('access-control-allow-origin')).toBeNull();
  });

  it.each([
    ['no token', { token: null }, [401, 'AUTH_SIGNED_OUT']],
    ['an unknown token', { token: 'stolen' }, [401, 'AUTH_SIGNED_OUT']],
    ['an old protocol version', { protocolVersion: 5 }, [426, 'SYNC_PROTOCOL_UNSUPPORTED']],
    ['no protocol version', { protocolVersion: undefined }, [426, 'SYNC_PROTOCOL_UNSUPPORTED']],
    ['a protocol version as text', { protocolVersion: '6' }, [400, 'SYNC_VALIDATION']],
  ])('refuses a registration with %s', async (_, init, expected) => {
    expect(await codeOf(await register('d1', init))).toEqual(expected);
  });

  it.each([[''], [null], [42]])('refuses the device id %j', async (deviceId) => {
    const response = await register(deviceId);
    const body = (await response.json()) as { messages: { field?: string }[] };
    expect(response.status).toBe(400);
    expect(body.messages[0]?.field).toBe('deviceId');
  });

  it('gives each device of an account one actor id, and each account its own', async () => {
    const actor = async (deviceId: string, token = 'good') =>
      ((await (await register(deviceId, { token })).json()) as { content: { actorId: string } }).content.actorId;
    const first = await actor('d1');
    expect(await actor('d1')).toBe(first);
    expect(await actor('d2')).not.toBe(first);
    expect(await actor('d1', 'other')).not.toBe(first);
  });

  it('takes a fault only for as many requests as it was set for', async () => {
    server.faults.serverErrorNext({ path: '/devices/register', count: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push((await register('d1')).status);
    expect(statuses).toEqual([500, 500, 200]);
  });

  it('ends a held request when it closes', async () => {
    const own = await startSyncServer({ tokens: { good: 'alice' } });
    own.faults.hangNext();
    const held = fetch(`${own.url}/devices/register`, { method: 'POST', body: '{}' });
    while (own.requests.length === 0) await new Promise((resolve) => setTimeout(resolve, 5));
    await own.close();
    await expect(held).rejects.toThrow();
  });

  it('logs what the client sent', async () => {
    await register('d9');
    expect(server.requests).toEqual([
      {
        method: 'POST',
        path: '/devices/register',
        query: {},
        headers: expect.objectContaining({ authorization: 'Bearer good', 'content-type': 'application/json' }),
        body: { protocolVersion: 6, deviceId: 'd9' },
      },
    ]);
  });
});

describe('the sync endpoints', () => {
  async function call(method: string, path: string, body?: unknown, headers: Record<string, string> = {}) {
    const response = await fetch(`${server.url}${path}`, {
      method,
      headers: { Authorization: 'Bearer good', ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...headers },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    return {
      status: response.status,
      headers: response.headers,
      body: (await response.json()) as { content: never; messages: { code: string }[] },
    };
  }

  async function registered(deviceId: string): Promise<string> {
    return ((await (await register(deviceId)).json()) as { content: { actorId: string } }).content.actorId;
  }

  function op(actorId: string, deviceId: string, extra: Record<string, unknown> = {}) {
    return {
      opId: 'op-1',
      entityType: 'workspace',
      entityId: 'w1',
      workspaceId: 'w1',
      actorId,
      opType: 'create',
      hlc: `${Date.now()}:000000:${deviceId}`,
      fields: { name: 'Work', color: '#000000' },
      seedKey: null,
      baseVersion: null,
      ...extra,
    };
  }

  it('answers its own failure like every other answer, across origins', async () => {
    server.faults.crashNext();
    const answer = await call('POST', '/devices/register', { protocolVersion: 6, deviceId: 'd1' }, { Origin: 'quorvane://localhost' });
    expect(answer.status).toBe(500);
    expect(answer.headers.get('access-control-allow-origin')).toBe('quorvane://localhost');
    expect(answer.body.messages[0]?.code).toBe('INTERNAL_ERROR');
  });

  it('answers a repeated operation with its first result, and one that reuses an id with a conflict', async () => {
    server.reset();
    const actor = await registered('dx');
    const push = (ops: unknown[]) => call('POST', '/sync/push', { protocolVersion: 6, deviceId: 'dx', ops });
    const sent = op(actor, 'dx');
    const first = await push([sent]);
    expect(first.body.content).toMatchObject({ results: [{ opId: 'op-1', status: 'applied' }] });
    expect((await push([sent])).body.content).toEqual(first.body.content);
    expect((await push([{ ...sent, fields: { name: 'Other', color: '#000000' } }])).body.content).toMatchObject({
      results: [{ opId: 'op-1', status: 'quarantined', reason: 'SYNC_OP_ID_CONFLICT' }],
    });
    expect(server.state.appliedOps).toEqual(['op-1']);
  });

  it.each([
    [
      'more than 100 operations',
      (actor: string) => Array.from({ length: 101 }, (_, i) => op(actor, 'dy', { opId: `op-${i}` })),
      'dy',
      413,
      'SYNC_BATCH_TOO_LARGE',
    ],
    ['a device it does not know', (actor: string) => [op(actor, 'dz')], 'unknown-device', 409, 'DEVICE_UNKNOWN'],
  ])('refuses a push with %s as a whole', async (_, ops, deviceId, status, code) => {
    server.reset();
    const actor = await registered('dy');
    const answer = await call('POST', '/sync/push', { protocolVersion: 6, deviceId, ops: ops(actor) });
    expect([answer.status, answer.body.messages[0]?.code]).toEqual([status, code]);
  });

  it.each([
    ['a stamp of another device', { hlc: `${Date.now()}:000000:someone-else` }, 'SYNC_HLC_ACTOR_MISMATCH'],
    ['an actor of another account', { actorId: 'not-mine' }, 'SYNC_ACTOR_NOT_OWNED'],
    ['a field it does not know', { fields: { name: 'W', colour: 'red' } }, 'SYNC_FIELD_UNKNOWN: colour'],
    ['Arabic letter forms', { fields: { name: '\u0643' } }, 'SYNC_FIELD_UNSTORABLE: name: not_normalized'],
    ['an owner scope that is not the entity', { workspaceId: 'w2' }, 'SYNC_WORKSPACE_ID_MISMATCH'],
    ['an update of nothing', { opType: 'update' }, 'SYNC_ENTITY_MISSING'],
    [
      'a task in a workspace it does not hold',
      { entityType: 'task', entityId: 't1', workspaceId: 'nowhere', fields: { title: 'x' } },
      'SYNC_WORKSPACE_NOT_OWNED',
    ],
  ])('quarantines %s', async (_, extra, reason) => {
    server.reset();
    const actor = await registered('dq');
    const answer = await call('POST', '/sync/push', { protocolVersion: 6, deviceId: 'dq', ops: [op(actor, 'dq', extra)] });
    expect(answer.body.content).toMatchObject({ results: [{ status: 'quarantined', reason }] });
  });

  it('retries and discards a quarantined operation, and knows no other', async () => {
    server.reset();
    const actor = await registered('dr');
    await call('POST', '/sync/push', { protocolVersion: 6, deviceId: 'dr', ops: [op(actor, 'dr', { opType: 'update' })] });
    const retried = await call('POST', '/sync/needs-attention/op-1/retry?protocolVersion=6');
    expect(retried.body.content).toMatchObject({ opId: 'op-1', status: 'quarantined', reason: 'SYNC_ENTITY_MISSING' });
    const discarded = await call('POST', '/sync/needs-attention/op-1/discard?protocolVersion=6');
    expect(discarded.body.content).toEqual({ opId: 'op-1', entityType: 'workspace', entityId: 'w1', exists: false });
    expect((await call('POST', '/sync/needs-attention/op-1/retry?protocolVersion=6')).status).toBe(404);
  });

  it('serves the probe without a device and pages a snapshot', async () => {
    server.reset();
    const actor = await registered('ds');
    const ops = ['a', 'b', 'c'].map((id, i) =>
      op(actor, 'ds', { opId: `op-${id}`, entityId: id, workspaceId: id, hlc: `${Date.now() + i}:000000:ds` }),
    );
    await call('POST', '/sync/push', { protocolVersion: 6, deviceId: 'ds', ops });
    expect((await call('GET', '/sync/pull?since=0&limit=1&protocolVersion=6')).body.content).toMatchObject({ hasMore: true });
    const first = await call('GET', '/sync/full-resync?deviceId=ds&protocolVersion=6&limit=2');
    expect(first.body.content).toMatchObject({ hasMore: true, nextCursor: 'c2' });
    const second = await call('GET', '/sync/full-resync?deviceId=ds&protocolVersion=6&limit=2&cursor=c2');
    expect(second.body.content).toMatchObject({ hasMore: false, entities: [{ entityId: 'c', deleted: false, fields: { name: 'Work' } }] });
  });

  describe('two devices editing one paragraph', () => {
    const t0 = Date.now();
    const stamp = (ms: number, device: string) => `${String(t0 + ms).padStart(13, '0')}:000000:${device}`;
    // `base`: a stamp, 'created' for the paragraph's first stamp, or 'none' for an op without base versions.
    type Edit = { device: 'da' | 'db'; at: number; base: string; fields: Record<string, string | null> };

    // The Work workspace, a note and its paragraph, written and pushed by device A, then the edits in turn.
    async function paragraphEdited(section: string | null, ...edits: Edit[]) {
      server.reset();
      const actors = { da: await registered('da'), db: await registered('db') };
      const created = stamp(0, 'da');
      const make = (opId: string, entityType: string, entityId: string, fields: Record<string, string | null>) =>
        op(actors.da, 'da', {
          opId,
          entityType,
          entityId,
          workspaceId: 'w1',
          hlc: created,
          fields,
        });
      const first = await call('POST', '/sync/push', {
        protocolVersion: 6,
        deviceId: 'da',
        ops: [
          make('op-w', 'workspace', 'w1', { name: 'Work', color: '#000000' }),
          make('op-n', 'note', 'n1', { title: 'Trip' }),
          make('op-b', 'note_block', 'b1', {
            note_id: 'n1',
            kind: 'text',
            text: 'Meet at nine',
            order_key: 'V',
            device_label: 'Desk',
            ...(section === null ? {} : { section }),
          }),
        ],
      });
      expect(first.body.content).toMatchObject({ results: [{ status: 'applied' }, { status: 'applied' }, { status: 'applied' }] });
      const since = highWater();
      const results: unknown[] = [];
      for (const [k, edit] of edits.entries()) {
        const hlc = stamp(edit.at, edit.device);
        const baseVersion =
          edit.base === 'none'
            ? null
            : Object.fromEntries(Object.keys(edit.fields).map((f) => [f, edit.base === 'created' ? created : edit.base]));
        const answer = await call('POST', '/sync/push', {
          protocolVersion: 6,
          deviceId: edit.device,
          ops: [
            op(actors[edit.device], edit.device, {
              opId: `edit-${k}`,
              entityType: 'note_block',
              entityId: 'b1',
              workspaceId: 'w1',
              opType: 'update',
              hlc,
              fields: edit.fields,
              baseVersion,
            }),
          ],
        });
        results.push(answer.body.content);
      }
      const pulled = (await call('GET', `/sync/pull?since=${since}&deviceId=da&protocolVersion=6`)).body.content as unknown as {
        rows: { entityType: string; entityId: string; field: string | null; value: string | null; hlc: string; actorId: string }[];
      };
      const block = server.account('alice').entities.get('note_block|b1');
      return { actors, results, rows: pulled.rows, text: block?.fields.get('text')?.value, copies: server.state.conflictCopies };
    }

    function highWater(): number {
      return server.account('alice').nextSeq - 1;
    }

    const ten = { text: 'Meet at ten', device_label: 'Desk' };
    const eleven = { text: 'Meet at eleven', device_label: 'Laptop' };

    it.each<[string, Edit[], string, { text: string; deviceLabel: string; by: 'da' | 'db' } | null]>([
      [
        'the later stamp keeps the block and the text it replaced becomes a copy',
        [
          { device: 'da', at: 10, base: 'created', fields: ten },
          { device: 'db', at: 20, base: 'created', fields: eleven },
        ],
        'Meet at eleven',
        { text: 'Meet at ten', deviceLabel: 'Desk', by: 'da' },
      ],
      [
        'a later push with the earlier stamp loses the block and its text becomes the copy',
        [
          { device: 'da', at: 20, base: 'created', fields: ten },
          { device: 'db', at: 10, base: 'created', fields: eleven },
        ],
        'Meet at ten',
        { text: 'Meet at eleven', deviceLabel: 'Laptop', by: 'db' },
      ],
      [
        'an edit made after seeing the other one is no conflict',
        [
          { device: 'da', at: 10, base: 'created', fields: ten },
          { device: 'db', at: 20, base: stamp(10, 'da'), fields: eleven },
        ],
        'Meet at eleven',
        null,
      ],
      [
        "a device's own second edit is no conflict, whatever base it names",
        [
          { device: 'da', at: 10, base: 'created', fields: ten },
          { device: 'da', at: 20, base: 'created', fields: { text: 'Meet at noon', device_label: 'Desk' } },
        ],
        'Meet at noon',
        null,
      ],
      [
        'the same words typed on both are no conflict',
        [
          { device: 'da', at: 10, base: 'created', fields: ten },
          { device: 'db', at: 20, base: 'created', fields: { text: 'Meet at ten', device_label: 'Laptop' } },
        ],
        'Meet at ten',
        null,
      ],
      [
        'an edit that names no base says nothing of what it saw',
        [
          { device: 'da', at: 10, base: 'created', fields: ten },
          { device: 'db', at: 20, base: 'none', fields: eleven },
        ],
        'Meet at eleven',
        null,
      ],
      [
        'concurrent edits of another field of the block merge by stamp alone',
        [
          { device: 'da', at: 10, base: 'created', fields: { order_key: 'W' } },
          { device: 'db', at: 20, base: 'created', fields: { order_key: 'X' } },
        ],
        'Meet at nine',
        null,
      ],
    ])('%s', async (_name, edits, text, expected) => {
      const outcome = await paragraphEdited(null, ...edits);
      expect(outcome.results.map((content) => (content as { results: { status: string }[] }).results[0]?.status)).toEqual(
        edits.map(() => 'applied'),
      );
      expect(outcome.text).toBe(text);
      if (expected === null) {
        expect(outcome.copies).toEqual([]);
        expect(outcome.rows.some((row) => row.entityId !== 'b1')).toBe(false);
        return;
      }
      const actorId = outcome.actors[expected.by];
      expect(outcome.copies).toEqual([
        {
          copyId: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
          conflictOf: 'b1',
          noteId: 'n1',
          opId: 'edit-1',
          text: expected.text,
          deviceLabel: expected.deviceLabel,
          section: null,
          actorId,
        },
      ]);
      // Every device pulls the copy as a new block of the note, under the losing writer's stamp.
      const copyRow = outcome.rows.find((row) => row.entityId === outcome.copies[0]?.copyId);
      expect(copyRow).toMatchObject({
        entityType: 'note_block',
        field: null,
        actorId,
        hlc: stamp(expected.by === 'da' ? (edits[0]?.at ?? 0) : (edits[1]?.at ?? 0), expected.by),
      });
      expect(JSON.parse(copyRow?.value ?? 'null')).toEqual({
        note_id: 'n1',
        kind: 'text',
        text: expected.text,
        conflict_of: 'b1',
        device_label: expected.deviceLabel,
      });
    });

    it.each<[string, number, string, [string, 'da' | 'db']]>([
      ['losing', 20, 'Meet at eleven', ['Meet at ten', 'da']],
      ['winning', 40, 'Meet at ten', ['Meet at eleven', 'db']],
    ])("folds a device's saves queued while offline into one copy, its last save %s", async (_name, lastAt, text, [copyText, by]) => {
      // B syncs first; then A's half-typed save and its full one, each based on the one before.
      const outcome = await paragraphEdited(
        null,
        { device: 'db', at: 30, base: 'created', fields: eleven },
        { device: 'da', at: 10, base: 'created', fields: { text: 'Meet at t', device_label: 'Desk' } },
        { device: 'da', at: lastAt, base: stamp(10, 'da'), fields: ten },
      );
      expect(outcome.text).toBe(text);
      expect(outcome.copies.map((copy) => [copy.text, copy.actorId])).toEqual([[copyText, outcome.actors[by]]]);
      const copy = server.account('alice').entities.get(`note_block|${outcome.copies[0]?.copyId}`);
      expect(copy?.fields.get('text')).toMatchObject({ value: copyText, actorId: outcome.actors[by] });
      expect(copy?.fields.get('device_label')?.value).toBe(by === 'da' ? 'Desk' : 'Laptop');
      // Devices that pulled the half-typed copy get its later text as a field change.
      expect(outcome.rows.filter((row) => row.entityId === copy?.entityId && row.field === 'text').map((row) => row.value)).toEqual([
        JSON.stringify(copyText),
      ]);
    });

    it("keeps a meeting paragraph's section on its copy, and makes one copy however often the push is sent", async () => {
      const edits: Edit[] = [
        { device: 'da', at: 10, base: 'created', fields: ten },
        { device: 'db', at: 20, base: 'created', fields: eleven },
      ];
      const outcome = await paragraphEdited('agenda', ...edits);
      expect(outcome.copies.map((copy) => [copy.text, copy.section])).toEqual([['Meet at ten', 'agenda']]);
      const resent = await call('POST', '/sync/push', {
        protocolVersion: 6,
        deviceId: 'db',
        ops: [
          op(outcome.actors.db, 'db', {
            opId: 'edit-1',
            entityType: 'note_block',
            entityId: 'b1',
            workspaceId: 'w1',
            opType: 'update',
            hlc: stamp(20, 'db'),
            fields: eleven,
            baseVersion: { text: stamp(0, 'da'), device_label: stamp(0, 'da') },
          }),
        ],
      });
      expect(resent.body.content).toMatchObject({ results: [{ status: 'applied' }] });
      expect(server.state.conflictCopies).toHaveLength(1);
      const snapshot = (await call('GET', '/sync/full-resync?deviceId=da&protocolVersion=6')).body.content as unknown as {
        entities: { entityId: string; fields: Record<string, string | null> }[];
      };
      expect(snapshot.entities.find((entity) => entity.entityId === outcome.copies[0]?.copyId)?.fields).toMatchObject({
        conflict_of: 'b1',
        section: 'agenda',
        text: 'Meet at ten',
      });
    });
  });

  describe('the briefing summary', () => {
    const day = '2026-05-04';
    const ask = (extra: Record<string, unknown> = {}, headers: Record<string, string> = {}) =>
      call(
        'POST',
        '/briefing/summary',
        { protocolVersion: 6, localDate: day, timeZone: 'Asia/Tehran', locale: 'en', force: false, ...extra },
        headers,
      );

    // The Work workspace and one task per entry, pushed as a client would.
    async function pushTasks(tasks: Record<string, Record<string, string | null>>) {
      server.reset();
      const actor = await registered('db');
      let n = 0;
      const stamp = () => `${Date.now() + (n += 1)}:000000:db`;
      const ops = [
        op(actor, 'db', { hlc: stamp() }),
        ...Object.entries(tasks).map(([id, fields]) =>
          op(actor, 'db', { opId: `op-${id}`, entityType: 'task', entityId: id, hlc: stamp(), fields }),
        ),
      ];
      const answer = await call('POST', '/sync/push', { protocolVersion: 6, deviceId: 'db', ops });
      expect(answer.body.content).not.toMatchObject({ results: [{ status: 'quarantined' }] });
    }

    it('writes one bullet per open task due or planned on the day, deadlines first, in the language asked', async () => {
      await pushTasks({
        t1: { title: 'Report', status: 'todo', planned_date: day },
        t2: { title: 'Invoice', status: 'todo', deadline: day },
        t3: { title: 'Done already', status: 'done', deadline: day },
        t4: { title: 'Tomorrow', status: 'todo', planned_date: '2026-05-05' },
        t5: { title: 'Binned', status: 'todo', deadline: day, deleted_at: '2026-05-01T00:00:00.000Z' },
        t6: { title: 'Agenda', status: 'blocked', planned_date: day },
      });
      expect((await ask()).body.content).toEqual({
        bullets: [
          { taskId: 't2', text: '“Invoice” has to be finished by the end of today' },
          { taskId: 't6', text: '“Agenda” is on your plan for today' },
          { taskId: 't1', text: '“Report” is on your plan for today' },
        ],
      });
      expect((await ask({ locale: 'fa' })).body.content).toMatchObject({
        bullets: [{ taskId: 't2', text: 'مهلت «Invoice» تا پایان امروز است' }, {}, {}],
      });
      // Another account holds none of these rows.
      expect((await ask({}, { Authorization: 'Bearer other' })).body.content).toEqual({ bullets: [] });
    });

    it('keeps to a handful of bullets', async () => {
      await pushTasks(Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`t${i}`, { title: `Task ${i}`, deadline: day }])));
      expect((await ask()).body.content).toMatchObject({ bullets: Array.from({ length: MAX_SUMMARY_BULLETS }, () => ({})) });
    });

    it.each([
      ['no token', {}, { Authorization: '' }, [401, 'AUTH_SIGNED_OUT']],
      ['an old protocol version', { protocolVersion: 5 }, {}, [426, 'SYNC_PROTOCOL_UNSUPPORTED']],
      ['no protocol version', { protocolVersion: undefined }, {}, [426, 'SYNC_PROTOCOL_UNSUPPORTED']],
      ['a day that is not a date', { localDate: '4 May' }, {}, [400, 'SYNC_VALIDATION', 'localDate']],
      ['a language it does not write', { locale: 'de' }, {}, [400, 'SYNC_VALIDATION', 'locale']],
      ['no time zone', { timeZone: '' }, {}, [400, 'SYNC_VALIDATION', 'timeZone']],
    ])('refuses a request with %s and records none', async (_, extra, headers, expected) => {
      server.reset();
      const answer = await ask(extra, headers);
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- the reply is read as the wider shape
      const message = answer.body.messages[0] as { code: string; field?: string } | undefined;
      expect([answer.status, message?.code, ...(message?.field === undefined ? [] : [message.field])]).toEqual(expected);
      expect(server.summaryRequests).toEqual([]);
    });

    it('gives the answers a test set, in turn, then writes from the rows again, and records every request', async () => {
      await pushTasks({ t1: { title: 'Report', planned_date: day } });
      server.summaryNext(
        { kind: 'bullets', bullets: [{ taskId: 'x', text: 'Given' }] },
        { kind: 'bullets', bullets: [] },
        { kind: 'budgetReached' },
        { kind: 'unavailable' },
      );
      const answers = [];
      for (let i = 0; i < 5; i += 1) {
        const { status, body } = await ask({ locale: i === 0 ? 'fa' : 'en' });
        answers.push([status, body.messages[0]?.code ?? body.content]);
      }
      expect(answers).toEqual([
        [200, { bullets: [{ taskId: 'x', text: 'Given' }] }],
        [200, { bullets: [] }],
        [429, 'AI_BUDGET_REACHED'],
        [503, 'AI_UNAVAILABLE'],
        [200, { bullets: [{ taskId: 't1', text: '“Report” is on your plan for today' }] }],
      ]);
      expect(server.summaryRequests).toHaveLength(5);
      expect(server.summaryRequests[0]).toEqual({
        subject: 'alice',
        localDate: day,
        timeZone: 'Asia/Tehran',
        locale: 'fa',
        force: false,
      });
    });
  });
});

describe('the command line', () => {
  it('prints the address it listens on and takes its tokens from the arguments', async () => {
    const child = spawn(process.execPath, ['--import', 'tsx', 'tools/sync-server/main.ts', '--port', '0', '--token', 't1=carol'], {
      cwd: new URL('../..', import.meta.url),
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      const [line] = (await once(createInterface({ input: child.stdout }), 'line')) as [string];
      expect(line).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
      const answer = await fetch(`${line}/devices/register`, {
        method: 'POST',
        headers: { Authorization: 'Bearer t1', 'Content-Type': 'application/json' },
        body: JSON.stringify({ protocolVersion: 6, deviceId: 'd1' }),
      });
      expect(answer.status).toBe(200);
    } finally {
      child.kill('SIGTERM');
      if (child.exitCode === null) await once(child, 'exit');
    }
  });
});
