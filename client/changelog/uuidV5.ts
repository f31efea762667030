// Name-based identifiers (UUID version 5, SHA-1): every device derives the
// same id for a row with a natural identity. The namespaces are part of the
// sync protocol and never change.

export const SETTING_NAMESPACE = '5d8e2a91-7c34-4b6f-9e10-a3f6c8d2b574';
export const TEXT_OVERRIDE_NAMESPACE = 'b3c1d7a4-5e92-4f08-8a16-c2d9e4f7a031';
export const NOTE_TASK_LINK_NAMESPACE = '3b7d9c14-5e2a-4f80-a6d1-92c4e8f07b35';

function namespaceBytes(namespace: string): Uint8Array {
  const hex = namespace.replaceAll('-', '');
  if (!/^[0-9a-fA-F]{32}$/.test(hex)) throw new Error(`uuidV5 namespace is not a UUID: ${namespace}`);
  const bytes = new Uint8Array(16);
  for (let i = 0; i < 16; i += 1) bytes[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return bytes;
}

/** The version 5 UUID of a name in a namespace, in lower case. */
export async function uuidV5(namespace: string, name: string): Promise<string> {
  const prefix = namespaceBytes(namespace);
  const nameBytes = new TextEncoder().encode(name);
  const input = new Uint8Array(prefix.length + nameBytes.length);
  input.set(prefix);
  input.set(nameBytes, prefix.length);
  const bytes = new Uint8Array(await crypto.subtle.digest('SHA-1', input)).slice(0, 16);
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x50;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The id of a setting: kind "user", the signed-in subject (or "") and the key. */
export function deriveSettingId(kind: string, subject: string, key: string): Promise<string> {
  return uuidV5(SETTING_NAMESPACE, `${kind}\n${subject}\n${key}`);
}

export function deriveTextOverrideId(subject: string, locale: string, key: string): Promise<string> {
  return uuidV5(TEXT_OVERRIDE_NAMESPACE, `${subject}\n${locale}\n${key}`);
}
