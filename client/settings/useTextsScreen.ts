// What both texts screens hold: the rows with the one chosen, and the saves and resets of it.
import { useCallback, useMemo, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import type { Locale } from '../i18n/locale';
import { buildTextRows, resetTextOverride, saveTextOverride, type TextOverrideRow } from './textOverrides';

export interface TextsPageProps {
  readonly adapter: DatabaseAdapter;
  readonly overrides: readonly TextOverrideRow[];
  readonly ownerSub: string;
  readonly offline: boolean;
  readonly onBack: () => void;
  /** A save or reset landed: the overrides reload and a push follows. */
  readonly onChanged: () => void;
  readonly onOpenNeedsAttention: () => void;
}

/** Saves and resets of one key; a failure is kept for the page's alert, not thrown. */
export function useTextOverrideActions({
  adapter,
  ownerSub,
  selectedKey,
  onChanged,
}: {
  adapter: DatabaseAdapter;
  ownerSub: string;
  selectedKey: string | null;
  onChanged: () => void;
}) {
  const [failed, setFailed] = useState(false);
  const run = useCallback(
    async (write: () => Promise<void>): Promise<boolean> => {
      try {
        await write();
        setFailed(false);
        onChanged();
        return true;
      } catch (error) {
        reportFailure('failed to write a text override', error);
        setFailed(true);
        return false;
      }
    },
    [onChanged],
  );
  const save = useCallback(
    (locale: Locale, text: string) =>
      selectedKey === null
        ? Promise.resolve(false)
        : run(() => saveTextOverride(adapter, ownerSub, locale, selectedKey, text)),
    [adapter, ownerSub, selectedKey, run],
  );
  const reset = useCallback(
    (locale: Locale) =>
      selectedKey === null ? Promise.resolve(false) : run(() => resetTextOverride(adapter, ownerSub, locale, selectedKey)),
    [adapter, ownerSub, selectedKey, run],
  );
  return { failed, save, reset };
}

/** The rows of every text, the chosen one, and whether any line was refused by the server. */
export function useTextsScreen(props: TextsPageProps) {
  const rows = useMemo(() => buildTextRows(props.overrides), [props.overrides]);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const selected = selectedKey === null ? null : (rows.find((row) => row.key === selectedKey) ?? null);
  const actions = useTextOverrideActions({
    adapter: props.adapter,
    ownerSub: props.ownerSub,
    selectedKey,
    onChanged: props.onChanged,
  });
  const refused = rows.some((row) => row.en.refused || row.fa.refused);
  return { rows, selectedKey, setSelectedKey, selected, actions, refused };
}
