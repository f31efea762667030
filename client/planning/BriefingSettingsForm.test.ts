import { describe, expect, it } from 'vitest';
import { editBriefingSettings } from './BriefingSettingsForm';

const accepted = { morningTime: '07:30', nightTime: '21:00', capacityMinutes: 360 };

describe('an edit of the briefing settings', () => {
  it.each([
    { field: 'nightTime', value: '07:00', problem: 'nightNotAfterMorning', saved: false },
    { field: 'nightTime', value: '07:30', problem: 'nightNotAfterMorning', saved: false },
    { field: 'morningTime', value: '21:00', problem: 'nightNotAfterMorning', saved: false },
    { field: 'morningTime', value: '7:30', problem: 'notTime', saved: false },
    { field: 'capacityMinutes', value: 975, problem: 'capacityOutOfRange', saved: false },
    { field: 'capacityMinutes', value: 45, problem: 'capacityOutOfRange', saved: false },
    { field: 'nightTime', value: '22:15', problem: null, saved: true },
    { field: 'capacityMinutes', value: 960, problem: null, saved: true },
  ] as const)('$field = $value: problem $problem, saved $saved', ({ field, value, problem, saved }) => {
    const edit = editBriefingSettings(accepted, field, value);
    expect(edit.problem).toBe(problem);
    expect(edit.shown[field]).toBe(value);
    expect(edit.save).toEqual(saved ? { ...accepted, [field]: value } : null);
  });

  it('clears the problem and saves nothing when the accepted value comes back', () => {
    expect(editBriefingSettings(accepted, 'nightTime', '21:00')).toEqual({ shown: accepted, problem: null, save: null });
  });
});
