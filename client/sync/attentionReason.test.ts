import { describe, expect, it } from 'vitest';
import { createTranslator, hasTextKey } from '../i18n/textLookup';
import { fieldLabelKey, formatAttentionReason } from './attentionReason';

const { t, tFormat } = createTranslator('en');
const texts = {
  isKey: hasTextKey,
  t: (key: string) => t(key as never),
  tFormat: (key: string, params: Readonly<Record<string, string>>) => tFormat(key as never, params),
};

const invalid = t('SYNC_FIELD_INVALID');

describe('a needs-attention reason', () => {
  it.each([
    [
      'task',
      'SYNC_FIELD_INVALID: title: too_long; priority: not_allowed',
      `${invalid} Title: is too long; Priority: is not an allowed value`,
    ],
    ['checklist_item', 'SYNC_PARENT_MISSING: task_id', `${t('SYNC_PARENT_MISSING')} Task`],
    ['task', 'SYNC_FIELD_INVALID: title, description', `${invalid} Title, Notes`],
    ['task', 'SYNC_OP_QUARANTINED', t('SYNC_OP_QUARANTINED')],
    ['task', 'SYNC_NOT_A_CODE: title', t('needsAttentionList.reason.legacy')],
    ['task', 'the server said no', t('needsAttentionList.reason.legacy')],
    ['task', 'SYNC_FIELD_INVALID: title: shouts', `${invalid} Title`],
    ['task', 'SYNC_FIELD_INVALID: colour: too_long', `${invalid} Unknown field: is too long`],
    ['workspace', 'SYNC_FIELD_INVALID: archivedAt: not_instant', `${invalid} Archived: is not a valid date and time`],
  ])('of a %s, %s, reads as the user sees it', (entityType, reason, shown) => {
    expect(formatAttentionReason(reason, entityType, texts)).toBe(shown);
  });

  it.each([
    [null, 'title', 'needsAttentionList.field.unknown'],
    ['gadget', 'title', 'needsAttentionList.field.unknown'],
    ['task', 'toString', 'needsAttentionList.field.unknown'],
    ['note_block', 'text', 'fieldLabel.noteBlock.text'],
  ])('labels %s.%s with %s', (entityType, field, key) => {
    expect(fieldLabelKey(entityType, field)).toBe(key);
  });
});
