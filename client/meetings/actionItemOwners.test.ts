import { describe, expect, it } from 'vitest';
import { attendeeInitials, ownerChanged, ownerChoices, ownerFromChoice } from './actionItemOwners';

describe('action item owners', () => {
  it.each<[string, string[], string | null, string[]]>([
    ['the user owns it', ['Sara', 'Omid'], null, ['You', 'Sara', 'Omid']],
    ['an attendee owns it', ['Sara'], 'Sara', ['You', 'Sara']],
    ['someone typed in owns it', ['Sara'], 'Reza', ['You', 'Sara', 'Reza']],
    ['an attendee is named like the you text', ['You', 'Sara'], null, ['You', 'Sara']],
  ])('offers the choices when %s', (_case, attendees, owner, expected) => {
    expect(ownerChoices('You', attendees, owner)).toEqual(expected);
  });

  it.each<[unknown, string | null]>([
    [null, null],
    [42, null],
    ['  ', null],
    ['You', null],
    [' You ', null],
    [' Sara ', 'Sara'],
  ])('reads the choice %j as the owner %j', (value, owner) => {
    expect(ownerFromChoice(value, 'You')).toBe(owner);
  });

  it('compares a chosen owner in its stored form', () => {
    // An Arabic kaf typed in names the same owner stored with the Persian one.
    expect(ownerChanged('\u0643\u0627\u0645\u0631\u0627\u0646', '\u06a9\u0627\u0645\u0631\u0627\u0646')).toBe(false);
    expect(ownerChanged(null, 'Sara')).toBe(true);
  });

  it.each([
    ['Sara Ahmadi', 'SA'],
    ['  sara   ahmadi  rad ', 'sa'],
    ['Omid', 'O'],
    ['\u{1F600}x y', '\u{1F600}y'],
    ['', ''],
  ])('shows %j as the initials %j', (name, initials) => {
    expect(attendeeInitials(name)).toBe(initials);
  });
});
