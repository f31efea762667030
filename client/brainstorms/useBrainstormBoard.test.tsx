// @vitest-environment jsdom
// The board controller over the real database: a failed move puts the card
// back with the move error, and a delete is undone at the card's old place.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { newUuidV7 } from '../data/uuid';
import { TranslatorProvider } from '../i18n/translator';
import { failingNthWrite } from '../test-support/failingWrites';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { UndoContext } from '../ui/undoContext';
import { addIdeaCard, createBrainstorm, createCluster } from './brainstormRepository';
import { useBrainstormBoard } from './useBrainstormBoard';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

async function setUp() {
  const request = { brainstormId: newUuidV7(), workspaceId: seeded().work };
  await createBrainstorm(seeded().adapter, request);
  for (const text of ['One', 'Two']) await addIdeaCard(seeded().adapter, { ...request, text });
  const clusterId = await createCluster(seeded().adapter, { ...request, name: 'Group' });
  const adapter = failingNthWrite(seeded().adapter);
  const undos: (() => Promise<unknown>)[] = [];
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TranslatorProvider locale="en">
      <UndoContext.Provider value={(_message, restore) => undos.push(restore)}>{children}</UndoContext.Provider>
    </TranslatorProvider>
  );
  const hook = renderHook(() => useBrainstormBoard({ adapter, brainstormId: request.brainstormId, reloadToken: 0, onWrote: () => {} }), {
    wrapper,
  });
  await waitFor(() => expect(hook.result.current.state).toBe('loaded'));
  const lanes = () => hook.result.current.lanes?.map((lane) => lane.cards.map((card) => card.text)) ?? [];
  return { adapter, hook, lanes, clusterId, undos };
}

describe('the brainstorm board controller', () => {
  it('puts a card back and says so when its move fails, and moves it when the write succeeds', async () => {
    const { adapter, hook, lanes, clusterId } = await setUp();
    const cardId = hook.result.current.lanes?.[0]?.cards[0]?.id as string;
    adapter.failWrite(1);
    act(() => hook.result.current.moveIdea(cardId, clusterId));
    await waitFor(() => expect(hook.result.current.moveError).toBe("Couldn't move this idea. Try again."));
    expect(lanes()).toEqual([['One', 'Two'], []]);

    act(() => hook.result.current.moveIdea(cardId, clusterId));
    expect(hook.result.current.moveError).toBeNull();
    expect(lanes()).toEqual([['Two'], ['One']]);
    await waitFor(async () =>
      expect((await seeded().adapter.select('SELECT cluster_id FROM idea_card WHERE id = ?', [cardId]))[0]?.cluster_id).toBe(clusterId),
    );
    expect(lanes()).toEqual([['Two'], ['One']]);
  });

  it('restores a deleted idea at its place through the undo notice', async () => {
    const { hook, lanes, undos } = await setUp();
    const cardId = hook.result.current.lanes?.[0]?.cards[0]?.id as string;
    act(() => hook.result.current.deleteIdea(cardId));
    expect(lanes()).toEqual([['Two'], []]);
    await waitFor(() => expect(undos).toHaveLength(1));
    await act(async () => {
      await undos[0]?.();
      hook.result.current.reload();
    });
    await waitFor(() => expect(lanes()).toEqual([['One', 'Two'], []]));
  });
});
