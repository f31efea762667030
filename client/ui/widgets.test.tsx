// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import './jsdomGaps';
import { ActionMenu } from './ActionMenu';
import { Button } from './Button';
import { ChoiceGroup } from './ChoiceGroup';
import { ModalDialog } from './Dialog';
import { SelectBox } from './SelectBox';
import { Switch } from './Switch';
import { TextBox } from './TextBox';
import { UiProvider } from './UiProvider';

afterEach(cleanup);

describe('buttons', () => {
  test.each([
    { variant: undefined, classes: 'btn' },
    { variant: 'primary', classes: 'btn btn-primary' },
    { variant: 'text', classes: 'btn btn-text extra' },
    { variant: 'chip', classes: 'btn-chip' },
  ] as const)('variant $variant draws with "$classes"', ({ variant, classes }) => {
    render(
      <Button variant={variant} className={classes.endsWith('extra') ? 'extra' : undefined}>
        Go
      </Button>,
    );
    expect(screen.getByRole('button', { name: 'Go' }).className).toBe(classes);
  });
});

describe('text box', () => {
  function Field({ onCommit }: { onCommit: () => void }) {
    const [value, setValue] = useState('');
    return <TextBox ariaLabel="Name" value={value} onChange={setValue} onCommit={onCommit} maxLength={5} />;
  }

  test('keeps an edit on Enter and when it loses focus, and reads in its own direction', () => {
    const onCommit = vi.fn();
    render(<Field onCommit={onCommit} />);
    const box = screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement;
    fireEvent.change(box, { target: { value: 'Home' } });
    fireEvent.keyDown(box, { key: 'a' });
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: 'Enter' });
    fireEvent.blur(box);
    expect(onCommit).toHaveBeenCalledTimes(2);
    expect(box.value).toBe('Home');
    expect(box.getAttribute('dir')).toBe('auto');
    expect(box.maxLength).toBe(5);
  });
});

describe('select box', () => {
  test('shows the value and reports a different choice', () => {
    const onChange = vi.fn();
    render(
      <SelectBox
        label="Language"
        options={[
          { id: 'en', label: 'English' },
          { id: 'fa', label: 'فارسی' },
        ]}
        value="en"
        onChange={onChange}
      />,
    );
    const trigger = screen.getByRole('button', { name: /English/ });
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    fireEvent.keyUp(trigger, { key: 'ArrowDown' });
    fireEvent.click(screen.getByRole('option', { name: 'فارسی' }));
    expect(onChange).toHaveBeenCalledWith('fa');
  });
});

describe('switch and choices', () => {
  test('a switch reports the flipped state', () => {
    const onChange = vi.fn();
    render(
      <Switch isSelected={false} onChange={onChange}>
        Reminders
      </Switch>,
    );
    fireEvent.click(screen.getByRole('switch', { name: 'Reminders' }));
    expect(onChange).toHaveBeenCalledWith(true);
  });

  test.each([
    { locale: 'en', key: 'ArrowRight', lands: 'b' },
    { locale: 'fa', key: 'ArrowLeft', lands: 'b' },
    { locale: 'fa', key: 'ArrowRight', lands: 'c' },
  ] as const)('in $locale, $key moves the choice to $lands', ({ locale, key, lands }) => {
    function Group() {
      const [value, setValue] = useState<'a' | 'b' | 'c'>('a');
      return (
        <ChoiceGroup
          label="Pick"
          value={value}
          onChange={setValue}
          choices={[
            { id: 'a', label: 'A' },
            { id: 'b', label: 'B' },
            { id: 'c', label: 'C' },
          ]}
        />
      );
    }
    render(
      <UiProvider locale={locale}>
        <Group />
      </UiProvider>,
    );
    const first = screen.getByRole('radio', { name: 'A' });
    act(() => first.focus());
    fireEvent.keyDown(first, { key });
    expect((screen.getByRole('radio', { checked: true }) as HTMLInputElement).value).toBe(lands);
  });
});

describe('popups', () => {
  test('a modal dialog is named by its title and Escape asks to close it', () => {
    const onOpenChange = vi.fn();
    render(
      <ModalDialog isOpen onOpenChange={onOpenChange} title="Edit project">
        <button type="button">Save</button>
      </ModalDialog>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Edit project' });
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  test('an action menu runs the chosen action and skips disabled ones', () => {
    const onAction = vi.fn();
    render(
      <ActionMenu
        label="Task actions"
        trigger="…"
        onAction={onAction}
        actions={[
          { id: 'open', label: 'Open' },
          { id: 'move', label: 'Move', isDisabled: true },
          { id: 'delete', label: 'Delete', isDanger: true },
        ]}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Task actions' }));
    const menu = screen.getByRole('menu', { name: 'Task actions' });
    expect(menu).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Move' }));
    expect(onAction).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(onAction).toHaveBeenCalledWith('delete');
  });
});
