// @vitest-environment jsdom
// The project box against the real host commands: typed text that names no project creates one
// in the workspace; a create that fails says so and chooses nothing, and the name typed again
// creates it; blank text, text without a workspace and overlong text create nothing.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { failingNthWrite } from '../test-support/failingWrites';
import { ScreenFrame } from '../test-support/renderScreen';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import '../test-support/jsdomGaps';
import { listProjects } from '../workspaces/workspaceStore';
import { ProjectPicker } from './ProjectPicker';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

function renderPicker(adapter: DatabaseAdapter, workspaceId: string | null) {
  const onChange = vi.fn();
  const onProjectCreated = vi.fn();
  function Harness() {
    const [value, setValue] = useState<string | null>(null);
    return (
      <ProjectPicker
        adapter={adapter}
        workspaceId={workspaceId}
        projects={[]}
        value={value}
        label="Project"
        onChange={(id) => {
          onChange(id);
          setValue(id);
        }}
        onProjectCreated={onProjectCreated}
      />
    );
  }
  render(
    <ScreenFrame>
      <Harness />
    </ScreenFrame>,
  );
  return { onChange, onProjectCreated };
}

const box = () => screen.getByRole<HTMLInputElement>('combobox', { name: 'Project' });

function typeAndConfirm(text: string) {
  act(() => box().focus());
  fireEvent.change(box(), { target: { value: text } });
  fireEvent.keyDown(box(), { key: 'Escape' });
  fireEvent.keyDown(box(), { key: 'Enter' });
}

describe('the project picker', () => {
  it('creates a typed project in the workspace and chooses it', async () => {
    const { adapter, home } = seeded();
    const picker = renderPicker(adapter, home);
    typeAndConfirm('  Garden ');
    await waitFor(() => expect(picker.onProjectCreated).toHaveBeenCalledOnce());
    const [made] = await listProjects(adapter);
    expect(made).toMatchObject({ name: 'Garden', workspaceId: home, color: '#7C5CD6' });
    expect(picker.onChange).toHaveBeenLastCalledWith(made?.id);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('after a failed create shows the error and chooses nothing; typed again, the name is created', async () => {
    const { adapter, work } = seeded();
    const failing = failingNthWrite(adapter);
    const picker = renderPicker(failing, work);
    failing.failWrite(1);
    typeAndConfirm('Roof');
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't create this project. Try again.");
    expect(picker.onChange).toHaveBeenLastCalledWith(null);
    expect(await listProjects(adapter)).toEqual([]);

    typeAndConfirm('Roof');
    await waitFor(() => expect(picker.onProjectCreated).toHaveBeenCalledOnce());
    expect(screen.queryByRole('alert')).toBeNull();
    expect((await listProjects(adapter)).map((project) => project.name)).toEqual(['Roof']);
  });

  it.each([
    { what: 'blank text', text: '   ', workspace: true, error: false },
    { what: 'no workspace', text: 'Garage', workspace: false, error: false },
    { what: 'overlong text', text: 'x'.repeat(65537), workspace: true, error: true },
  ])('creates nothing for $what', async ({ text, workspace, error }) => {
    const { adapter, work } = seeded();
    const failing = failingNthWrite(adapter);
    const picker = renderPicker(failing, workspace ? work : null);
    typeAndConfirm(text);
    if (error) expect((await screen.findByRole('alert')).textContent).toBe("Couldn't create this project. Try again.");
    else expect(screen.queryByRole('alert')).toBeNull();
    expect(picker.onChange).not.toHaveBeenCalled();
    expect(failing.writeCount).toBe(0);
  });
});
