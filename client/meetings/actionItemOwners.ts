// Who an action item belongs to: an attendee, someone typed in, or the user
// (a NULL owner), who shows under the "you" text.
import { normalizeText } from '../data/text';

/** "You" first, then the attendees, then a current owner who is not one of them. */
export function ownerChoices(you: string, attendees: readonly string[], owner: string | null): string[] {
  const choices = [you, ...attendees];
  if (owner !== null && !attendees.includes(owner)) choices.push(owner);
  return [you, ...choices.slice(1).filter((name) => name !== you)];
}

export function ownerFromChoice(value: unknown, you: string): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed === '' || trimmed === you ? null : trimmed;
}

/** Whether a chosen owner differs from the stored one, compared as they would be stored. */
export function ownerChanged(chosen: string | null, stored: string | null): boolean {
  return (chosen === null ? null : normalizeText(chosen)) !== stored;
}

/** The first letters of the first two words of a name, case kept. */
export function attendeeInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter((piece) => piece !== '')
    .slice(0, 2)
    .map((piece) => String.fromCodePoint(piece.codePointAt(0) as number))
    .join('');
}
