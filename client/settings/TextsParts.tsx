// The pieces both texts screens show: a line's marks, the refused banner, the status lines, the
// search box and what shows when nothing matches.
import { useTranslator, type TextKey } from '../i18n/translator';
import { Button } from '../ui';
import { SERVER_TEXTS_GROUP, type TextLine } from './textOverrides';

export function groupLabel(group: string, t: (key: TextKey) => string): string {
  return group === SERVER_TEXTS_GROUP ? t('texts.group.server') : group;
}

export /** The state marks of one line; a refused one opens the needs-attention sheet. */
function TextMarks({
  line,
  onOpenNeedsAttention,
  inRow = false,
}: {
  line: TextLine;
  onOpenNeedsAttention?: () => void;
  /** Inside a grid row, which is the Tab stop: the mark is for the pointer, the banner for the keys. */
  inRow?: boolean;
}) {
  const { t } = useTranslator();
  if (!line.edited && !line.pending && !line.refused) return null;
  return (
    <span className="texts-marks">
      {line.edited && <span>{t('texts.state.edited')}</span>}
      {line.pending && <span>{t('texts.pending')}</span>}
      {line.refused && (
        <button
          type="button"
          className="texts-failed"
          tabIndex={inRow ? -1 : undefined}
          // Without a handler the phone list's item click recognises the mark.
          data-needs-attention={onOpenNeedsAttention ? undefined : 'true'}
          onClick={
            onOpenNeedsAttention
              ? (event) => {
                  event.stopPropagation();
                  onOpenNeedsAttention();
                }
              : undefined
          }
        >
          {t('texts.failed')}
        </button>
      )}
    </span>
  );
}

export function RefusedBanner({ onOpen }: { onOpen: () => void }) {
  const { t } = useTranslator();
  return (
    <div className="texts-attn" role="status">
      <div>
        <p className="texts-attn-title">{t('texts.failedRow.title')}</p>
        <p>{t('texts.failedRow.body')}</p>
      </div>
      <Button variant="secondary" onPress={onOpen}>
        {t('syncIndicator.needsAttention.phone')}
      </Button>
    </div>
  );
}

export function StatusLines({ offline, failed }: { offline: boolean; failed: boolean }) {
  const { t } = useTranslator();
  return (
    <>
      {offline && <p className="texts-offline">{t('syncIndicator.offline.desktop')}</p>}
      {failed && (
        <p role="alert" className="texts-save-failed">
          {t('board.saveFailed')}
        </p>
      )}
    </>
  );
}

export function NoMatch({ query, onClear }: { query: string; onClear: () => void }) {
  const { t, tFormat } = useTranslator();
  return (
    <div className="texts-empty">
      <SearchIcon />
      <p>{tFormat('texts.empty', { query: query.trim() })}</p>
      <Button variant="primary" onPress={onClear}>
        {t('texts.clearSearch')}
      </Button>
    </div>
  );
}

function SearchIcon() {
  return (
    <svg className="texts-empty-icon" viewBox="0 0 24 24" width="32" height="32" aria-hidden="true">
      <circle cx="10.5" cy="10.5" r="6" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <path d="M15 15l5 5" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

export function SearchBox({
  value,
  onChange,
  className,
}: {
  value: string;
  onChange: (value: string) => void;
  className: string;
}) {
  const { t } = useTranslator();
  return (
    <input
      type="search"
      className={className}
      dir="auto"
      placeholder={t('texts.search')}
      aria-label={t('texts.search')}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
