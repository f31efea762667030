// The night review's meetings section: the review day's unsorted action items,
// each made a task or dismissed. The shell hands it to the review as a slot.
import { useEffect, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { ActionItemsReview } from './ActionItemsReview';
import { dismissActionItem, type OpenActionItem } from './actionItemRepository';
import { useOpenActionItems } from './useOpenActionItems';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export interface MeetingsReviewSectionProps {
  readonly adapter: DatabaseAdapter;
  readonly reviewDay: LocalDate;
  readonly timeZone: string;
  readonly reloadToken: number;
  readonly onMakeTask: (item: OpenActionItem) => Promise<unknown>;
  readonly onWrote: () => void;
  /** Called once the section has items to show. */
  readonly onPresent: () => void;
}

export function MeetingsReviewSection(own: ScreenOwnProps<MeetingsReviewSectionProps>) {
  const props = useScreenProps(own);
  const { adapter, onWrote, onPresent } = props;
  const items = useOpenActionItems(adapter, props.reviewDay, props.timeZone, props.reloadToken);
  // Once it had an item, the section stays for the life of the review.
  const [shown, setShown] = useState(false);
  if (items.length > 0 && !shown) setShown(true);
  useEffect(() => {
    if (shown) onPresent();
  }, [shown, onPresent]);
  if (!shown) return null;
  return (
    <ActionItemsReview
      items={items}
      onMakeTask={props.onMakeTask}
      onDismiss={async (item) => {
        await dismissActionItem(adapter, item.id);
        onWrote();
      }}
    />
  );
}
