// The notifications read back from the bus are the texts the program sent, whatever gdbus escapes
// in printing them: a zero-width non-joiner, quotes of either kind, a line break.
import { expect, it } from 'vitest';
import { gdbus, notificationBus, notifyCalls } from './notificationBus';

notificationBus();

it('reads each sent title, body and action back as it was sent', () => {
  const sent = [
    { summary: 'نیمه‌شب', body: 'ساعت ۰۰:۳۰', actions: ['open', 'باز کردن'] },
    { summary: "Don't forget", body: 'say "hi"\nthen \\ leave', actions: [] },
    { summary: 'Both \' and "', body: '\u200f01:30 EST', actions: ['a', "it's"] },
  ];
  for (const { summary, body, actions } of sent) {
    const texts = [summary, body, ...actions].map((text) => JSON.stringify(text));
    gdbus(
      '--dest',
      'org.freedesktop.Notifications',
      '--object-path',
      '/org/freedesktop/Notifications',
      '--method',
      'org.freedesktop.Notifications.Notify',
      // The timeout -1 is not an option.
      '--',
      "'test'",
      '0',
      "''",
      texts[0]!,
      texts[1]!,
      `@as [${texts.slice(2).join(', ')}]`,
      '@a{sv} {}',
      '-1',
    );
  }
  expect(notifyCalls()).toEqual(sent);
});
