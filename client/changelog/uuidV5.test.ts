import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { deriveSettingId, deriveTextOverrideId, SETTING_NAMESPACE, TEXT_OVERRIDE_NAMESPACE, uuidV5 } from './uuidV5';

// An independent reading of the name-based layout, over Node's own SHA-1.
function referenceUuidV5(namespace: string, name: string): string {
  const hash = createHash('sha1')
    .update(Buffer.from(namespace.replaceAll('-', ''), 'hex'))
    .update(name, 'utf8')
    .digest();
  const bytes = hash.subarray(0, 16);
  bytes[6] = (bytes[6]! & 0x0f) | 0x50;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

describe('name-based identifiers', () => {
  it.each([
    ['a setting saved while signed out', () => deriveSettingId('user', '', 'locale'), '3311dfc7-1bfa-58cc-a6f2-7d53c7486e75'],
    [
      'the published DNS example',
      () => uuidV5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'www.example.com'),
      '2ed6657d-e927-568b-95e1-2665a8aea6a2',
    ],
  ])('%s has its fixed id', async (_, derive, expected) => {
    expect(await derive()).toBe(expected);
  });

  it.each([
    [SETTING_NAMESPACE, 'user\nsubject-ä\nbriefing.capacity'],
    [TEXT_OVERRIDE_NAMESPACE, 'subject\nfa\nنام‌کار'],
    [TEXT_OVERRIDE_NAMESPACE, 'emoji 🗓 outside the basic plane'],
    [SETTING_NAMESPACE, ''],
  ])('hashes the UTF-8 bytes of %#', async (namespace, name) => {
    const id = await uuidV5(namespace, name);
    expect(id).toBe(referenceUuidV5(namespace, name));
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('takes subject, locale and key exactly as given', async () => {
    const ids = await Promise.all([
      deriveTextOverrideId('s', 'en', 'task.title'),
      deriveTextOverrideId('s', 'en', 'task.title '),
      deriveTextOverrideId('S', 'en', 'task.title'),
      deriveTextOverrideId('s', 'fa', 'task.title'),
    ]);
    expect(new Set(ids).size).toBe(4);
    expect(ids[0]).toBe(referenceUuidV5(TEXT_OVERRIDE_NAMESPACE, 's\nen\ntask.title'));
  });

  it('refuses a namespace that is not a UUID', async () => {
    await expect(uuidV5('not-a-namespace', 'x')).rejects.toThrow('uuidV5 namespace is not a UUID');
  });
});
