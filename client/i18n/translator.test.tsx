// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { TranslatorProvider, useTranslator, type TextOverrides, type Translator } from './translator';

afterEach(cleanup);

const seen: Translator[] = [];

function Probe() {
  const translator = useTranslator();
  seen.push(translator);
  return <p>{`${translator.locale}: ${translator.t('app.cancel')}`}</p>;
}

describe('the page translator', () => {
  it('is English without overrides when no provider is above', () => {
    render(<Probe />);
    expect(screen.getByText('en: Cancel')).toBeTruthy();
  });

  it('follows the provided locale and overrides, and keeps one translator while they stay', () => {
    const first: TextOverrides = { en: {}, fa: {} };
    const { rerender } = render(
      <TranslatorProvider locale="fa" overrides={first}>
        <Probe />
      </TranslatorProvider>,
    );
    expect(screen.getByText('fa: لغو')).toBeTruthy();

    const initial = seen.at(-1);
    seen.length = 0;
    rerender(
      <TranslatorProvider locale="fa" overrides={first}>
        <Probe />
      </TranslatorProvider>,
    );
    const [again] = seen;
    expect(again).toBe(initial);

    // A saved override shows at once, without a reload.
    const edited: TextOverrides = { en: {}, fa: { 'app.cancel': 'انصراف' } };
    act(() => {
      rerender(
        <TranslatorProvider locale="fa" overrides={edited}>
          <Probe />
        </TranslatorProvider>,
      );
    });
    expect(screen.getByText('fa: انصراف')).toBeTruthy();
    expect(seen.at(-1)).not.toBe(again);
  });
});
