// A task's title where rows and cards show it. An empty stored title (a BLOB cell, another
// writer's blank) would leave a row with nothing to read, so it shows a muted placeholder.
import { useTranslator } from '../../i18n/translator';

export function TaskTitle({ title, className }: { readonly title: string; readonly className: string }) {
  const { t } = useTranslator();
  if (title.trim() === '') return <span className={`${className} is-untitled`}>{t('taskList.untitled')}</span>;
  return (
    <span className={className} dir="auto">
      {title}
    </span>
  );
}
