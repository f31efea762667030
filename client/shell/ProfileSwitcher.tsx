import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useTranslator } from '../i18n/translator';
import { ModalDialog } from '../ui/Dialog';
import { CheckIcon, ChevronDownIcon, SettingsIcon } from '../ui/icons';
import { useIsPhone } from './layout';
import { ALL_WORKSPACES } from '../workspaces/workspaceStore';

/** The colours of the two seeded workspaces, shown together for "all workspaces". */
export const SEED_COLORS = ['#4F46A5', '#0B7A63'] as const;

export interface SwitcherItem {
  readonly id: string;
  readonly name: string;
  /** Null for the all-workspaces item. */
  readonly color: string | null;
}

export function WorkspaceDot({ item }: { item: SwitcherItem }) {
  if (item.color === null) {
    return (
      <span className="workspace-dots" aria-hidden="true">
        {SEED_COLORS.map((color) => (
          <span key={color} className="workspace-dot" style={{ backgroundColor: color }} />
        ))}
      </span>
    );
  }
  return <span className="workspace-dot" style={{ backgroundColor: item.color }} aria-hidden="true" />;
}

export interface ProfileSwitcherProps {
  /** The active workspaces. */
  workspaces: readonly { readonly id: string; readonly name: string; readonly color: string }[];
  /** A workspace id, or `all`. */
  activeWorkspaceId: string;
  onChange: (id: string) => void;
  onOpenSettings: () => void;
}

/** The workspace pill and its menu: a bottom sheet on the phone, a drop-down on the desktop. */
export function ProfileSwitcher({ workspaces, activeWorkspaceId, onChange, onOpenSettings }: ProfileSwitcherProps) {
  const { t } = useTranslator();
  const isPhone = useIsPhone();
  const [open, setOpen] = useState(false);
  const pillRef = useRef<HTMLButtonElement>(null);
  const currentOptionRef = useRef<HTMLButtonElement>(null);

  const items: SwitcherItem[] = [
    { id: ALL_WORKSPACES, name: t('profileSwitcher.all'), color: null },
    ...workspaces.map((workspace) => ({ id: workspace.id, name: workspace.name, color: workspace.color })),
  ];
  const current = items.find((item) => item.id === activeWorkspaceId) ?? items[0]!;

  useEffect(() => {
    if (open) currentOptionRef.current?.focus();
  }, [open]);

  const close = () => {
    setOpen(false);
    pillRef.current?.focus();
  };

  // On the desktop the menu drops down from the pill; the modal layer lies above the page, so it
  // is placed from where the pill is.
  const [anchorStyle, setAnchorStyle] = useState<CSSProperties | undefined>(undefined);
  const anchor = (): CSSProperties | undefined => {
    const pill = pillRef.current;
    if (isPhone || !pill) return undefined;
    const rect = pill.getBoundingClientRect();
    const rtl = getComputedStyle(pill).direction === 'rtl';
    return {
      '--anchor-top': `${rect.bottom + 4}px`,
      '--anchor-start': `${rtl ? window.innerWidth - rect.right : rect.left}px`,
      '--anchor-width': `${rect.width}px`,
    } as CSSProperties;
  };

  return (
    <div className="profile-switcher">
      <button
        ref={pillRef}
        type="button"
        className="profile-pill"
        // The name shown comes first, so that speaking what is on screen finds the button.
        aria-label={`${current.name}, ${t('profileSwitcher.ariaLabel')}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => {
          setAnchorStyle(anchor());
          setOpen((wasOpen) => !wasOpen);
        }}
      >
        <WorkspaceDot item={current} />
        <span className="profile-pill-name" dir="auto">
          {current.name}
        </span>
        <ChevronDownIcon />
      </button>
      {open ? (
        <ModalDialog
          label={t('profileSwitcher.ariaLabel')}
          onClose={close}
          overlayClassName="profile-overlay"
          className="profile-menu"
          dialogClassName="profile-menu-body"
          style={anchorStyle}
          scrimLabel={t('profileSwitcher.close')}
          scrimClassName="profile-scrim"
        >
          {isPhone ? <div className="profile-menu-grab" aria-hidden="true" /> : null}
          {isPhone ? <h2 className="profile-menu-title">{t('profileSwitcher.sheetTitle')}</h2> : null}
          {items.map((item) => {
            const isCurrent = item.id === current.id;
            return (
              <button
                key={item.id}
                ref={isCurrent ? currentOptionRef : undefined}
                type="button"
                className="profile-option"
                aria-current={isCurrent ? 'true' : undefined}
                onClick={() => {
                  onChange(item.id);
                  close();
                }}
              >
                <WorkspaceDot item={item} />
                <span className="profile-option-name" dir="auto">
                  {item.name}
                </span>
                {isCurrent ? <CheckIcon className="profile-option-check" /> : null}
              </button>
            );
          })}
          {isPhone ? (
            <button
              type="button"
              className="profile-option profile-option-settings"
              onClick={() => {
                close();
                onOpenSettings();
              }}
            >
              <SettingsIcon />
              <span className="profile-option-name">{t('shell.settings')}</span>
            </button>
          ) : null}
        </ModalDialog>
      ) : null}
    </div>
  );
}
