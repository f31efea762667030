import { describe, expect, it } from 'vitest';
import { describeDatabaseFailure, describeSaveFailure } from './databaseFailure';
import { NewerDatabaseError } from './migrations';

describe('describeDatabaseFailure', () => {
  it.each([
    ['file is not a database', { kind: 'notADatabase' }],
    ['database disk image is malformed', { kind: 'damaged' }],
    ['unable to open database file: /home/a/quorvane.sqlite', { kind: 'cannotOpen' }],
    [new Error('database disk image is malformed'), { kind: 'damaged' }],
    [new NewerDatabaseError(40), { kind: 'newerVersion' }],
    ['disk I/O error', { kind: 'other', text: 'disk I/O error' }],
    [undefined, { kind: 'other', text: 'undefined' }],
  ])('names %s', (reason, expected) => {
    expect(describeDatabaseFailure(reason)).toEqual(expected);
  });
});

describe('describeSaveFailure', () => {
  it.each([
    ['attempt to write a readonly database', 'readOnly'],
    ['database or disk is full', 'diskFull'],
    [new Error('database or disk is full'), 'diskFull'],
    ['UNIQUE constraint failed: task.id', null],
    ['database is locked', null],
  ])('names %s', (reason, expected) => {
    expect(describeSaveFailure(reason)).toBe(expected);
  });
});
