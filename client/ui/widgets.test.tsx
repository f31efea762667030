// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { Button } from './Button';
import { SelectBox } from './SelectBox';
import { TextBox } from './TextBox';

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
    const box = screen.getByRole<HTMLInputElement>('textbox', { name: 'Name' });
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
