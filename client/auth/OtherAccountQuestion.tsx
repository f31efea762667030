// Asked when a sign-in brings an account other than the one whose data this computer holds.
import { useState } from 'react';
import { pluralKey, useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { ModalDialog } from '../ui/Dialog';
import type { AccountSwitchAsk } from './signIn';

export interface OtherAccountQuestionProps {
  readonly other: AccountSwitchAsk;
  /** True removes the other account's data and goes on; false cancels the sign-in. */
  readonly onAnswer: (goOn: boolean) => void;
}

// A name in either script keeps its own direction inside the sentence around it.
const isolated = (name: string) => `\u2068${name}\u2069`;

export function OtherAccountQuestion({ other, onAnswer }: OtherAccountQuestionProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const [answered, setAnswered] = useState(false);
  const answer = (goOn: boolean) => {
    if (answered) return;
    setAnswered(true);
    onAnswer(goOn);
  };
  const unsent = other.unsentChanges;
  return (
    <ModalDialog
      label={t('auth.otherAccount.title')}
      onClose={() => answer(false)}
      overlayClassName="question-scrim"
      className="question other-account"
      dialogClassName="question-dialog"
    >
      <h2 className="question-title">{t('auth.otherAccount.title')}</h2>
      <p className="question-text other-account-names">
        {tFormat('auth.otherAccount.signingInAs', { name: isolated(other.signingInAs) })}
        {other.name !== null && <> {tFormat('auth.otherAccount.belongsTo', { name: isolated(other.name) })}</>}
      </p>
      <p className="question-text">{t('auth.otherAccount.body')}</p>
      <p className={unsent > 0 ? 'other-account-unsent' : 'question-text'}>
        {unsent > 0
          ? tFormat(pluralKey('auth.otherAccount.unsent', unsent), { N: formatCount(unsent) })
          : t('auth.otherAccount.allSent')}
      </p>
      <div className="question-actions">
        {/* Keeping the data is the safe answer: it has the focus when the dialog opens. */}
        <Button variant="secondary" autoFocus isDisabled={answered} onPress={() => answer(false)}>
          {t('auth.otherAccount.cancel')}
        </Button>
        <Button variant="danger" isDisabled={answered} onPress={() => answer(true)}>
          {t('auth.otherAccount.remove')}
        </Button>
      </div>
    </ModalDialog>
  );
}
