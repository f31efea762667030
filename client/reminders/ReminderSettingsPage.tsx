// The reminder settings: this computer's switch, quiet hours per workspace and the three switches.
import { useEffect, useRef, useState } from 'react';
import { pickerTypeOptionFor } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { TimeBox, type TimeOfDay } from '../ui/DateFields';
import { Switch } from '../ui/Switch';
import type { Workspace } from '../workspaces/workspaceStore';
import { DEFAULT_QUIET_HOURS, validateQuietHours, type QuietHours } from './reminderEngine';
import { resolveQuietHours, type ReminderSettings } from './reminderRepository';
import type { ReminderHealth } from './reminderRunner';
import { reportFailure } from '../data/reportFailure';

export interface ReminderSettingsPageProps {
  readonly settings: ReminderSettings | null;
  readonly workspaces: readonly Workspace[];
  readonly health: ReminderHealth | null;
  /** Only in the desktop program. */
  readonly device?: { readonly on: boolean | null; readonly onChange: (on: boolean) => Promise<void> };
  readonly onFixNotifications: () => void;
  readonly onSave: (next: ReminderSettings) => Promise<void>;
  readonly onBack: () => void;
}

function AttentionRow({
  title,
  line,
  onFix,
}: {
  readonly title: string;
  readonly line?: string;
  readonly onFix: () => void;
}) {
  const { t } = useTranslator();
  return (
    <div className="rs-row rs-attention" role="status">
      <div>
        <div className="rs-label">{title}</div>
        {line !== undefined ? <div className="rs-hint">{line}</div> : null}
      </div>
      <Button variant="secondary" onPress={onFix}>
        {t('reminder.attention.fix')}
      </Button>
    </div>
  );
}

export function ReminderSettingsPage(props: ReminderSettingsPageProps) {
  const { t } = useTranslator();
  const denied = props.health?.notifications === 'denied';
  return (
    <section className="reminder-settings-page" aria-labelledby="reminder-settings-title">
      <div className="rs-head">
        <Button variant="ghost" className="rs-back" data-back-closes="true" onPress={props.onBack}>
          {t('shell.settings')}
        </Button>
        <h1 id="reminder-settings-title" className="rs-title">
          {t('reminder.settings.title')}
        </h1>
      </div>
      {props.device !== undefined && props.device.on === true && denied ? (
        <AttentionRow
          title={t('reminder.desktop.attention')}
          line={t('reminder.desktop.attentionLine')}
          onFix={props.onFixNotifications}
        />
      ) : null}
      {props.device !== undefined ? <DesktopReminderSwitch on={props.device.on} onChange={props.device.onChange} /> : null}
      {props.device === undefined && props.settings !== null && denied ? (
        <AttentionRow title={t('reminder.attention.off')} onFix={props.onFixNotifications} />
      ) : null}
      {/* Made anew when the settings first arrive. */}
      <ReminderSettingsForm
        key={props.settings === null ? 'loading' : 'loaded'}
        settings={props.settings}
        workspaces={props.workspaces}
        onSave={props.onSave}
      />
    </section>
  );
}

/** While a change is in flight the switch keeps the user's value; afterwards it follows the prop. */
export function DesktopReminderSwitch({
  on,
  onChange,
}: {
  readonly on: boolean | null;
  readonly onChange: (on: boolean) => Promise<void>;
}) {
  const { t } = useTranslator();
  const [pending, setPending] = useState<boolean | null>(null);
  const inFlight = useRef(0);
  if (on === null && pending === null) return <div className="rs-row rs-skeleton" role="status" aria-busy="true" />;
  const change = (next: boolean) => {
    inFlight.current += 1;
    setPending(next);
    onChange(next)
      .catch((error: unknown) => reportFailure('failed to switch reminders on this computer', error))
      .finally(() => {
        inFlight.current -= 1;
        if (inFlight.current === 0) setPending(null);
      });
  };
  return (
    <div className="rs-rows">
      <div className="rs-row">
        <div>
          <div className="rs-label">{t('reminder.desktop.switch')}</div>
          <div className="rs-hint">{t('reminder.desktop.switchLine')}</div>
        </div>
        <Switch
          label={t('reminder.desktop.switch')}
          isSelected={pending ?? on === true}
          onChange={change}
          className="rs-switch"
          hideLabel
        />
      </div>
    </div>
  );
}

const pad = (n: number) => String(n).padStart(2, '0');
const timeText = (time: TimeOfDay) => `${pad(time.hour)}:${pad(time.minute)}`;
const timeOf = (text: string): TimeOfDay => ({ hour: Number(text.slice(0, 2)), minute: Number(text.slice(3, 5)) });

export type QuietHoursEdit =
  | { readonly kind: 'unchanged' }
  | { readonly kind: 'problem' }
  | { readonly kind: 'save'; readonly settings: ReminderSettings };

/**
 * One side of a workspace's displayed quiet hours set to `time`: the same value changes nothing,
 * a start equal to its end is a problem, anything else is saved as the workspace's own pair.
 */
export function editQuietHours(
  settings: ReminderSettings,
  workspaces: readonly Workspace[],
  workspaceId: string,
  side: keyof QuietHours,
  time: string,
): QuietHoursEdit {
  const current = resolveQuietHours(settings, workspaces)[workspaceId];
  if (current === undefined || time === current[side]) return { kind: 'unchanged' };
  const pair = { ...current, [side]: time };
  if (validateQuietHours(pair.start, pair.end) !== null) return { kind: 'problem' };
  return { kind: 'save', settings: { ...settings, quietHours: { ...settings.quietHours, [workspaceId]: pair } } };
}

const SWITCH_ROWS = [
  ['holdDuringEvents', 'reminder.settings.holdLabel', 'reminder.settings.holdHint'],
  ['breakThroughDnd', 'reminder.settings.dndLabel', 'reminder.settings.dndHint'],
  ['digest', 'reminder.settings.digestLabel', 'reminder.settings.digestHint'],
] as const;

export function ReminderSettingsForm(props: {
  readonly settings: ReminderSettings | null;
  readonly workspaces: readonly Workspace[];
  readonly onSave: (next: ReminderSettings) => Promise<void>;
}) {
  const { t, locale } = useTranslator();
  const picker = pickerTypeOptionFor(locale);
  const { settings, onSave } = props;
  // What the form shows; while saves are in flight new props are ignored.
  const [shown, setShown] = useState(settings);
  const [problems, setProblems] = useState<Readonly<Record<string, boolean>>>({});
  const saving = useRef(0);
  useEffect(() => {
    if (saving.current === 0) setShown(settings);
  }, [settings]);

  if (shown === null) {
    return (
      <div className="rs-rows" role="status" aria-busy="true">
        {[0, 1, 2, 3, 4].map((i) => (
          <div key={i} className="rs-row">
            <div className="rs-skeleton" />
          </div>
        ))}
      </div>
    );
  }

  const save = (next: ReminderSettings) => {
    setShown(next);
    saving.current += 1;
    onSave(next)
      .catch((error: unknown) => reportFailure('failed to save the reminder settings', error))
      .finally(() => {
        saving.current -= 1;
      });
  };
  const workspaces = props.workspaces.filter((workspace) => workspace.archivedAt === null);
  const effective = resolveQuietHours(shown, workspaces);
  const editHours = (workspaceId: string, side: keyof QuietHours, time: TimeOfDay | null) => {
    if (time === null) return;
    const edit = editQuietHours(shown, workspaces, workspaceId, side, timeText(time));
    setProblems((was) => ({ ...was, [workspaceId]: edit.kind === 'problem' }));
    if (edit.kind === 'save') save(edit.settings);
  };

  return (
    <>
      <div className="rs-rows">
        {workspaces.map((workspace) => {
          const hours = effective[workspace.id] ?? DEFAULT_QUIET_HOURS;
          return (
            <div key={workspace.id} className="rs-group" data-workspace-id={workspace.id}>
              <div className="rs-row">
                <div>
                  <div className="rs-label">
                    <span className="rs-dot" style={{ background: workspace.color }} aria-hidden="true" /> {workspace.name}
                  </div>
                  <div className="rs-hint">{t('reminder.settings.quietHours')}</div>
                </div>
                <div className="rs-times">
                  <TimeBox
                    className="rs-pill"
                    label={`${workspace.name} ${t('reminder.settings.from')}`}
                    showLabel={false}
                    {...picker}
                    value={timeOf(hours.start)}
                    onChange={(time) => editHours(workspace.id, 'start', time)}
                  />
                  <TimeBox
                    className="rs-pill"
                    label={`${workspace.name} ${t('reminder.settings.to')}`}
                    showLabel={false}
                    {...picker}
                    value={timeOf(hours.end)}
                    onChange={(time) => editHours(workspace.id, 'end', time)}
                  />
                </div>
              </div>
              {problems[workspace.id] === true ? (
                <p role="alert" className="rs-problem">
                  {t('reminder.settings.endEqualsStart')}
                </p>
              ) : null}
            </div>
          );
        })}
        {SWITCH_ROWS.map(([name, label, hint]) => (
          <div key={name} className="rs-row">
            <div>
              <div className="rs-label">{t(label)}</div>
              <div className="rs-hint">{t(hint)}</div>
            </div>
            <Switch
              label={t(label)}
              isSelected={shown[name]}
              onChange={(on) => save({ ...shown, [name]: on })}
              className="rs-switch"
              hideLabel
            />
          </div>
        ))}
      </div>
      <p className="rs-stale">{t('reminder.settings.staleFire')}</p>
    </>
  );
}
