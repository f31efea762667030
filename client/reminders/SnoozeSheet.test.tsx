// @vitest-environment jsdom
// The snooze choices: a snooze that fails is shown, reported, and can be chosen again.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostRejection } from '../host';
import '../test-support/jsdomGaps';
import { ScreenFrame } from '../test-support/renderScreen';
import { snoozeTimes } from './reminderTexts';
import { SnoozeSheet } from './SnoozeSheet';

afterEach(cleanup);

describe('the snooze choices', () => {
  it('show, report and offer again a snooze the database refuses', async () => {
    const now = new Date(2026, 4, 4, 9, 0);
    const refusal = new HostRejection('database is locked', 'busy');
    const onSnooze = vi.fn(() => Promise.reject(refusal));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    render(
      <ScreenFrame>
        <SnoozeSheet
          times={snoozeTimes(now, 'en', '07:30')}
          showUnblocked={false}
          now={now}
          onSnooze={onSnooze}
          onCancel={vi.fn()}
          variant="dialog"
        />
      </ScreenFrame>,
    );
    const tomorrow = () => screen.getByRole<HTMLButtonElement>('button', { name: /Tomorrow morning/ });
    fireEvent.click(tomorrow());
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't save this. Try again.");
    expect(warn).toHaveBeenCalledWith('failed to snooze the reminder', refusal);
    await waitFor(() => expect(tomorrow().disabled).toBe(false));
    fireEvent.click(tomorrow());
    expect(onSnooze).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });
});
