// @vitest-environment jsdom
// The phone brainstorm board over the real database, driven by synthetic touches: a card held
// and dragged onto a cluster's chip moves to the end of that cluster, a card held and released
// opens its sheet, and a card that sync refused shows the attention dot.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { addIdeaCard, createBrainstorm, createCluster } from './brainstormRepository';
import { PhoneBrainstormBoard } from './PhoneBrainstormBoard';
import { useBrainstormBoard } from './useBrainstormBoard';

const seeded = seededDatabasePerFile();
afterEach(() => {
  cleanup();
  Reflect.deleteProperty(document, 'elementsFromPoint');
});

function Board(props: { brainstormId: string }) {
  const model = useBrainstormBoard({ adapter: seeded().adapter, brainstormId: props.brainstormId, reloadToken: 0, onWrote: () => {} });
  return <PhoneBrainstormBoard model={model} onMakeTask={() => {}} />;
}

async function setUp() {
  const { adapter, work } = seeded();
  const request = { brainstormId: newUuidV7(), workspaceId: work };
  await createBrainstorm(adapter, request);
  const ids: string[] = [];
  for (const text of ['Bake sale', 'Raffle']) ids.push(await addIdeaCard(adapter, { ...request, text }));
  const clusterId = await createCluster(adapter, { ...request, name: 'Fundraising' });
  await adapter.execute(
    "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op', '2026-01-03T00:00:00Z', 'idea_card', ?)",
    [ids[1]!],
  );
  render(
    <TranslatorProvider locale="en">
      <Board brainstormId={request.brainstormId} />
    </TranslatorProvider>,
  );
  await screen.findByText('Bake sale');
  return { adapter, ids, clusterId };
}

const at = (x: number, y: number) => ({ touches: [{ clientX: x, clientY: y }] });
const cardOf = (text: string) => screen.getByText(text).closest('.kb-card') as HTMLElement;

async function hold(text: string): Promise<HTMLElement> {
  const target = screen.getByText(text);
  fireEvent.touchStart(target, at(60, 300));
  await waitFor(() => expect(cardOf(text).classList.contains('armed')).toBe(true));
  return target;
}

describe('the phone brainstorm board', () => {
  it('moves a card dragged onto a cluster’s chip to that cluster, and lights neither its own chip nor the add chip', async () => {
    const { adapter, ids, clusterId } = await setUp();
    const chip = (data: string) => document.querySelector(`.kb-chip[data-chip="${data}"]`) as HTMLElement;
    const addChip = document.querySelector('.kb-chip-add') as HTMLElement;
    // Along the top: the add chip at the far end, the current lane's chip, the cluster's chip.
    let under: HTMLElement = addChip;
    document.elementsFromPoint = (_x: number, y: number) => (y < 60 ? [under, document.body] : [document.body]);
    const own = document.querySelector('.kb-chip.on') as HTMLElement;

    const target = await hold('Bake sale');
    fireEvent.touchMove(target, at(60, 200));
    expect(document.querySelector('.pb-host')!.classList.contains('dragging')).toBe(true);
    fireEvent.touchMove(target, at(60, 30));
    expect(addChip.classList.contains('hot')).toBe(false);
    under = own;
    fireEvent.touchMove(target, at(62, 30));
    expect(own.classList.contains('hot')).toBe(false);
    under = chip(clusterId);
    fireEvent.touchMove(target, at(64, 30));
    expect(chip(clusterId).classList.contains('hot')).toBe(true);
    fireEvent.touchEnd(target, { touches: [], changedTouches: at(64, 30).touches });

    await waitFor(async () =>
      expect((await adapter.select('SELECT cluster_id FROM idea_card WHERE id = ?', [ids[0]!]))[0]?.cluster_id).toBe(clusterId),
    );
    await waitFor(() => expect(within(chip(clusterId)).getByText('1')).toBeTruthy());
    expect(document.querySelector('.kb-chip.hot')).toBeNull();
  });

  it('opens the held card’s sheet on release and shows the attention dot on a refused card', async () => {
    await setUp();
    expect(within(cardOf('Raffle')).getByRole('img', { name: 'Needs attention' })).toBeTruthy();
    expect(within(cardOf('Bake sale')).queryByRole('img', { name: 'Needs attention' })).toBeNull();
    const target = await hold('Raffle');
    fireEvent.touchEnd(target, { touches: [], changedTouches: at(60, 300).touches });
    const sheet = await screen.findByRole('dialog');
    expect(within(sheet).getByRole('heading', { name: 'Raffle' })).toBeTruthy();
    expect(within(sheet).getByRole('button', { name: 'Fundraising' })).toBeTruthy();
  });
});
