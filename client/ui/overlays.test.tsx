// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { ChoiceGroup } from './ChoiceGroup';
import { ComboBoxField, type ComboItem } from './ComboBox';
import { DateBox } from './DateFields';
import { BottomSheet, ModalDialog } from './Dialog';
import { MenuButton } from './Menu';
import { Switch } from './Switch';
import { UiProvider, type UiLocale } from './UiProvider';

afterEach(cleanup);

describe('modal dialog and sheet', () => {
  function Page({ sheet }: { sheet: boolean }) {
    const [open, setOpen] = useState(false);
    const Frame = sheet ? BottomSheet : ModalDialog;
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        <p>Behind</p>
        {open ? (
          <Frame label="Edit task" onClose={() => setOpen(false)}>
            <button type="button">First</button>
            <button type="button">Second</button>
          </Frame>
        ) : null}
      </>
    );
  }

  test.each([false, true])('is modal, keeps focus inside, closes on Escape and gives focus back (sheet: %s)', async (sheet) => {
    render(<Page sheet={sheet} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Edit task' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    // The page behind is hidden from assistive technology while the dialog is open.
    expect(screen.getByText('Behind').closest('[aria-hidden="true"]')).not.toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});

describe('choice group', () => {
  const choices = [
    { id: 'none', label: 'None' },
    { id: 'start', label: 'At start', isDisabled: true },
    { id: 'before', label: '15 min before', isDisabled: true },
    { id: 'pick', label: 'Pick a time' },
  ] as const;
  type Id = (typeof choices)[number]['id'];

  function Group({ locale, clearable }: { locale: UiLocale; clearable?: boolean }) {
    const [value, setValue] = useState<Id | null>('none');
    return (
      <UiProvider locale={locale}>
        <ChoiceGroup label="Reminder" choices={choices} value={value} onChange={setValue} isClearable={clearable} />
        <output>{value ?? 'cleared'}</output>
      </UiProvider>
    );
  }

  test.each([
    // From "None": the next option is disabled, so the forward arrow does nothing; backward wraps to the last.
    { locale: 'en', key: 'ArrowRight', chosen: 'none' },
    { locale: 'en', key: 'ArrowLeft', chosen: 'pick' },
    // Right-to-left swaps the arrows.
    { locale: 'fa', key: 'ArrowRight', chosen: 'pick' },
    { locale: 'fa', key: 'ArrowLeft', chosen: 'none' },
  ] as const)('$locale $key from None chooses $chosen', ({ locale, key, chosen }) => {
    render(<Group locale={locale} />);
    const none = screen.getByRole('radio', { name: 'None' });
    expect(none.tabIndex).toBe(0);
    expect(screen.getByRole('radio', { name: 'Pick a time' }).tabIndex).toBe(-1);
    none.focus();
    fireEvent.keyDown(none, { key });
    expect(screen.getByRole('status').textContent).toBe(chosen);
    const label = choices.find((choice) => choice.id === chosen)!.label;
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: label }));
  });

  test('pressing the chosen option clears only a clearable group', () => {
    const { unmount } = render(<Group locale="en" />);
    fireEvent.click(screen.getByRole('radio', { name: 'None' }));
    expect(screen.getByRole('status').textContent).toBe('none');
    unmount();
    render(<Group locale="en" clearable />);
    fireEvent.click(screen.getByRole('radio', { name: 'None' }));
    expect(screen.getByRole('status').textContent).toBe('cleared');
  });
});

describe('switch and menu', () => {
  test('a switch reports its new state', () => {
    const onChange = vi.fn();
    render(<Switch label="Background reminders" isSelected={false} onChange={onChange} />);
    fireEvent.click(screen.getByRole('switch', { name: 'Background reminders' }));
    expect(onChange).toHaveBeenCalledWith(true);
  });

  test.each([false, true])(
    'a menu button lists its actions, reports the one chosen and gives focus back on Escape (built on its first press: %s)',
    async (deferred) => {
      const onAction = vi.fn();
      const around = vi.fn();
      render(
        // A card's drag handle around the button: the button's presses must not reach it.
        <div onKeyDown={around}>
          <MenuButton
            label="Task actions"
            trigger={<span>…</span>}
            actions={[
              { id: 'open', label: 'Open' },
              { id: 'delete', label: 'Delete task', isDanger: true },
            ]}
            onAction={onAction}
            deferred={deferred}
          />
        </div>,
      );
      // Hidden from assistive technology while the menu is open over it.
      const trigger = () => screen.getByRole('button', { name: 'Task actions', hidden: true });
      expect(trigger().getAttribute('aria-haspopup')).toBe('true');
      expect(trigger().getAttribute('aria-expanded')).toBe('false');
      fireEvent.keyDown(trigger(), { key: 'Enter' });
      fireEvent.keyUp(trigger(), { key: 'Enter' });
      expect(around).not.toHaveBeenCalled();
      fireEvent.click(trigger());
      const menu = await screen.findByRole('menu', { name: 'Task actions' });
      expect(trigger().getAttribute('aria-expanded')).toBe('true');
      fireEvent.click(within(menu).getByRole('menuitem', { name: 'Delete task' }));
      expect(onAction).toHaveBeenCalledWith('delete');
      await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());

      fireEvent.click(trigger());
      const again = await screen.findByRole('menu', { name: 'Task actions' });
      // Escape is pressed where the focus is once the menu has it, as a user presses it.
      await waitFor(() => expect(again.contains(document.activeElement)).toBe(true));
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
      await waitFor(() => expect(document.activeElement).toBe(trigger()));
    },
  );
});

describe('date box', () => {
  test.each([
    { locale: 'en', shown: ['2026', '3', '21'] },
    // 1 Farvardin 1405 in the Persian calendar, in Latin digits.
    { locale: 'fa', shown: ['1405', '1', '1'] },
  ] as const)('shows a day in the calendar of $locale and clears it', ({ locale, shown }) => {
    const onChange = vi.fn();
    render(
      <UiProvider locale={locale}>
        <DateBox label="Deadline" clearLabel="Clear" openLabel="Pick a date" value="2026-03-21" onChange={onChange} />
      </UiProvider>,
    );
    const segments = screen.getAllByRole('spinbutton').map((segment) => segment.textContent?.replace(/^0+/, ''));
    expect([...segments].sort()).toEqual([...shown].sort());
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});

describe('combo box', () => {
  const items: ComboItem[] = [
    { id: 'p1', label: 'Garden' },
    { id: 'p2', label: 'Taxes' },
  ];

  function Picker({ onCreate }: { onCreate: (text: string) => void }) {
    const [value, setValue] = useState<string | null>(null);
    return (
      <>
        <ComboBoxField
          label="Project"
          items={items}
          value={value}
          onChange={setValue}
          onCreate={onCreate}
          clearLabel="Clear"
          openLabel="Show"
        />
        <output>{value ?? 'none'}</output>
      </>
    );
  }

  test.each([
    { typed: 'Roof ', created: ['Roof '] },
    // Text that names an item is that item, not a new one.
    { typed: ' Garden', created: [] },
  ])('Enter on "$typed" asks to create $created', ({ typed, created }) => {
    const onCreate = vi.fn();
    render(<Picker onCreate={onCreate} />);
    const box = screen.getByRole('combobox', { name: 'Project' });
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.keyDown(box, { key: 'Escape' });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(onCreate.mock.calls.map(([text]) => text)).toEqual(created);
  });

  test('choosing an item and clearing it', async () => {
    render(<Picker onCreate={vi.fn()} />);
    const box = screen.getByRole('combobox', { name: 'Project' });
    act(() => box.focus());
    fireEvent.change(box, { target: { value: 'Tax' } });
    fireEvent.click(await screen.findByRole('option', { name: 'Taxes' }));
    expect(screen.getByRole('status').textContent).toBe('p2');
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(screen.getByRole('status').textContent).toBe('none');
  });
});
