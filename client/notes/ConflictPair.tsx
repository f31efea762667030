// Two versions of one paragraph, written on two devices while offline: both shown with
// their devices, a word-by-word comparison on request, and the user's choice.
import { useMemo, useState } from 'react';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui';
import type { NoteBlockView } from './noteRepository';
import { wordDiffWithin, type WordRun } from './wordDiff';

export type ConflictLayout = 'stacked' | 'sideBySide';

export interface ConflictPairProps {
  readonly original: NoteBlockView;
  readonly copy: NoteBlockView;
  readonly layout: ConflictLayout;
  readonly onKeep: (blockId: string) => void;
  readonly onKeepBoth: () => void;
}

function VersionLabel({ block }: { readonly block: NoteBlockView }) {
  const { t } = useTranslator();
  if (block.mine) return <span className="cp-label">{t('notes.conflict.thisDevice')}</span>;
  const name = block.deviceLabel?.trim() ? block.deviceLabel : t('notes.conflict.otherDevice');
  // The name is its own bidirectional run, so a Persian name in an English sentence keeps its order.
  const [before, after = ''] = t('notes.conflict.deviceVersion').split('{device}');
  return (
    <span className="cp-label">
      {before}
      <bdi>{name}</bdi>
      {after}
    </span>
  );
}

function Runs({ runs, kind }: { readonly runs: readonly WordRun[]; readonly kind: 'removed' | 'added' }) {
  return (
    <p className="cp-text" dir="auto">
      {runs.map((run, k) => {
        if (run.kind === 'same') return <span key={k}>{run.text}</span>;
        if (run.kind !== kind) return null;
        return kind === 'removed' ? (
          <del key={k} className="cp-removed">
            {run.text}
          </del>
        ) : (
          <ins key={k} className="cp-added">
            {run.text}
          </ins>
        );
      })}
    </p>
  );
}

export function ConflictPair(props: ConflictPairProps) {
  const { t } = useTranslator();
  const [comparing, setComparing] = useState(false);
  const versions = [props.original, props.copy];
  // Bounded, so two long rewrites never hold up the page: past the budget a note stands in
  // for the panels, under both versions as they are.
  const original = props.original.text;
  const copy = props.copy.text;
  const runs = useMemo(() => (comparing ? wordDiffWithin(original, copy) : []), [comparing, original, copy]);
  return (
    <section className="cp-pair" data-layout={props.layout} aria-label={t('notes.conflict.kept')}>
      <h3 className="cp-heading">{t('notes.conflict.kept')}</h3>
      <div className="cp-versions">
        {versions.map((block) => (
          <div key={block.id} className="cp-block">
            <VersionLabel block={block} />
            <p className="cp-text" dir="auto">
              {block.text}
            </p>
            <Button variant="ghost" className="cp-keep" onPress={() => props.onKeep(block.id)}>
              {t('notes.conflict.keepThis')}
            </Button>
          </div>
        ))}
      </div>
      <div className="cp-actions">
        <Button variant="primary" className="cp-keep" onPress={props.onKeepBoth}>
          {t('notes.conflict.keepBoth')}
        </Button>
        <Button variant="ghost" aria-expanded={comparing} onPress={() => setComparing((open) => !open)}>
          {t(comparing ? 'notes.conflict.close' : 'notes.conflict.compare')}
        </Button>
      </div>
      {comparing && runs === null ? (
        <div role="group" className="cp-compare" aria-label={t('notes.conflict.compare')}>
          <p className="cp-note">{t('notes.conflict.notCompared')}</p>
        </div>
      ) : comparing ? (
        <div role="group" className="cp-compare" aria-label={t('notes.conflict.compare')}>
          <div className="cp-panel">
            <Runs runs={runs ?? []} kind="removed" />
          </div>
          <div className="cp-panel">
            <Runs runs={runs ?? []} kind="added" />
          </div>
        </div>
      ) : null}
    </section>
  );
}
