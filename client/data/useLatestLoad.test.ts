// @vitest-environment jsdom
// The load rule: only the latest run's answer counts; with `finishBeforeReload` new reload tokens
// let the run in flight finish and answer, and one more run follows, however many tokens came.
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { RunSignal } from './slicedRead';
import { useLatestRun, type Load } from './useLatestLoad';

/** A load whose runs each wait until answered by hand, in any order. */
function heldLoad() {
  const runs: { signal: RunSignal; answer: (value: string) => void }[] = [];
  const load: Load<string> = (signal) => new Promise((resolve) => runs.push({ signal, answer: resolve }));
  return { load, runs };
}

function renderRule(finishBeforeReload: boolean) {
  const held = heldLoad();
  const answers: string[] = [];
  const hook = renderHook(
    ({ token }: { token: number }) =>
      useLatestRun(
        held.load,
        token,
        (value) => answers.push(value),
        () => {},
        { finishBeforeReload },
      ),
    { initialProps: { token: 0 } },
  );
  return { ...held, answers, reloadWith: (token: number) => hook.rerender({ token }) };
}

describe('the latest-run rule', () => {
  it('lets a run in flight finish when tokens come, then runs once more', async () => {
    const rule = renderRule(true);
    await waitFor(() => expect(rule.runs).toHaveLength(1));
    for (const token of [1, 2, 3]) rule.reloadWith(token);
    expect(rule.runs).toHaveLength(1);
    expect(rule.runs[0]!.signal.superseded()).toBe(false);
    await act(async () => rule.runs[0]!.answer('first'));
    await waitFor(() => expect(rule.runs).toHaveLength(2));
    await act(async () => rule.runs[1]!.answer('second'));
    expect(rule.answers).toEqual(['first', 'second']);
  });

  it('otherwise starts over on every token and drops what the older runs answer', async () => {
    const rule = renderRule(false);
    await waitFor(() => expect(rule.runs).toHaveLength(1));
    for (const token of [1, 2]) rule.reloadWith(token);
    expect(rule.runs).toHaveLength(3);
    expect(rule.runs[0]!.signal.superseded()).toBe(true);
    await act(async () => {
      rule.runs[2]!.answer('newest');
      rule.runs[0]!.answer('oldest');
    });
    expect(rule.answers).toEqual(['newest']);
  });
});
