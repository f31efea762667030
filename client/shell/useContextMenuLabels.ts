// The web view's own context menu in the page's language: the host labels the entries it keeps
// (cut, copy, paste, select all, copying a link's address, spelling) with these texts.
import { useEffect } from 'react';
import { reportFailure } from '../data/reportFailure';
import { invoke } from '../host';
import type { Translator } from '../i18n/translator';

export const CONTEXT_MENU_COMMAND = 'context_menu_set_labels';

/** The texts the host takes, one per kept entry, under the names it reads them by. */
export function contextMenuLabels({ t }: Translator): Record<string, string> {
  return {
    cut: t('shell.contextMenu.cut'),
    copy: t('shell.contextMenu.copy'),
    paste: t('shell.contextMenu.paste'),
    pasteAsPlainText: t('shell.contextMenu.pasteAsPlainText'),
    delete: t('shell.contextMenu.delete'),
    selectAll: t('shell.contextMenu.selectAll'),
    copyLinkAddress: t('shell.contextMenu.copyLinkAddress'),
    noGuessesFound: t('shell.contextMenu.noGuessesFound'),
    ignoreSpelling: t('shell.contextMenu.ignoreSpelling'),
    learnSpelling: t('shell.contextMenu.learnSpelling'),
    ignoreGrammar: t('shell.contextMenu.ignoreGrammar'),
  };
}

export function sendContextMenuLabels(translator: Translator): Promise<void> {
  return invoke<void>(CONTEXT_MENU_COMMAND, { labels: contextMenuLabels(translator) });
}

/** Hands the texts over once the page knows its language, and again when the user's overrides change. */
export function useContextMenuLabels(translator: Translator, hasHost: boolean): void {
  useEffect(() => {
    if (!hasHost) return;
    sendContextMenuLabels(translator).catch((error: unknown) =>
      reportFailure('failed to hand the context menu texts to the host', error),
    );
  }, [translator, hasHost]);
}
