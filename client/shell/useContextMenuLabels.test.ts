// The context menu's texts as the page hands them to the host: in the page's language, every
// entry the host reads, and in a shape the real host takes whole.
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { HostRejection, setHostTransport, type HostArgs } from '../host';
import { createTranslator, NO_OVERRIDES } from '../i18n/translator';
import { startBridgeHost } from '../test-support/bridge';
import { CONTEXT_MENU_COMMAND, sendContextMenuLabels } from './useContextMenuLabels';

afterEach(() => setHostTransport(null));

describe('the context menu texts handed to the host', () => {
  it.each([
    {
      locale: 'en' as const,
      labels: {
        cut: 'Cut',
        copy: 'Copy',
        paste: 'Paste',
        pasteAsPlainText: 'Paste as plain text',
        delete: 'Delete',
        selectAll: 'Select all',
        copyLinkAddress: 'Copy link address',
        noGuessesFound: 'No suggestions',
        ignoreSpelling: 'Ignore spelling',
        learnSpelling: 'Add to dictionary',
        ignoreGrammar: 'Ignore grammar',
      },
    },
    {
      locale: 'fa' as const,
      labels: {
        cut: 'برش',
        copy: 'کپی',
        paste: 'جای‌گذاری',
        pasteAsPlainText: 'جای‌گذاری به‌صورت متن ساده',
        delete: 'حذف',
        selectAll: 'انتخاب همه',
        copyLinkAddress: 'کپی نشانی پیوند',
        noGuessesFound: 'پیشنهادی نیست',
        ignoreSpelling: 'نادیده گرفتن املا',
        learnSpelling: 'افزودن به واژه‌نامه',
        ignoreGrammar: 'نادیده گرفتن دستور زبان',
      },
    },
  ])('are in the page language ($locale), the user’s own wording first', async ({ locale, labels }) => {
    const calls: [string, HostArgs][] = [];
    setHostTransport({
      call: (command, args) => {
        calls.push([command, args]);
        return Promise.resolve(null);
      },
    });
    await sendContextMenuLabels(createTranslator(locale));
    const overridden = createTranslator(locale, { ...NO_OVERRIDES, [locale]: { 'shell.contextMenu.copy': 'Duplicate' } });
    await sendContextMenuLabels(overridden);
    expect(calls).toEqual([
      [CONTEXT_MENU_COMMAND, { labels }],
      [CONTEXT_MENU_COMMAND, { labels: { ...labels, copy: 'Duplicate' } }],
    ]);
  });

  describe('against the real host commands', () => {
    const host = startBridgeHost();
    afterAll(() => host.close());

    it('are read whole: the test bridge refuses them only for its missing window', async () => {
      setHostTransport(host);
      const sent = sendContextMenuLabels(createTranslator('fa'));
      await expect(sent).rejects.toBeInstanceOf(HostRejection);
      await expect(sent).rejects.toMatchObject({ message: 'the main window is not available', code: 'unavailable' });
    });
  });
});
