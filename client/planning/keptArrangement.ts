// A reload after a write finds a card or two changed among tens of thousands. The lanes (or
// bands) keep the cards that did not change where they stand and place only the changed ones, by
// binary search: ordering keys grow long, and sorting a whole lane again compares them by the
// hundred thousand. Cards are told apart by identity, as the sliced read keeps unchanged ones.
import { sameListsOr } from '../data/slicedRead';
import type { LocalDate } from '../data/localDate';
import {
  arrangeBands,
  arrangeLanes,
  BACKLOG_BANDS,
  BOARD_LANES,
  byBoardOrder,
  findCard,
  type BacklogBands,
  type BoardLanes,
} from '../tasks/model/boardLanes';
import { isFollowUpDue } from '../tasks/model/taskDates';
import { TaskStatus, type BoardTask } from '../tasks/model/taskModel';

// Past this many changed cards (a pull, a resync) arranging everything again is as quick.
const kMostPlaced = 2000;

type Lists<K extends string> = Readonly<Record<K, readonly BoardTask[]>>;

/** Inserts `task` among list[lo..hi), which is in board order, after the cards that sort with it. */
function insertInOrder(list: BoardTask[], task: BoardTask, lo: number, hi: number): void {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (byBoardOrder(list[mid]!, task) <= 0) lo = mid + 1;
    else hi = mid;
  }
  list.splice(lo, 0, task);
}

/**
 * The lists of `shown` holding only the cards still among `rows`, with the cards of `placed`
 * (the changed rows arranged alone) put in board order; pinned cards go among the pinned ones at
 * the top. Null when too many changed.
 */
function rearranged<K extends string>(
  shown: Lists<K>,
  keys: readonly K[],
  rows: readonly BoardTask[],
  arrange: (changed: readonly BoardTask[]) => Lists<K>,
  pinned: (key: K, task: BoardTask) => boolean,
): Lists<K> | null {
  const before = new Set<BoardTask>();
  for (const key of keys) for (const task of shown[key]) before.add(task);
  const changed = rows.filter((task) => !before.has(task));
  if (changed.length > kMostPlaced) return null;
  // Rows are distinct: when as many came back unchanged as are shown, no card left, and the lists
  // need no sifting (the common reload after a move, whose card was drawn as it was written).
  const current = rows.length - changed.length === before.size ? null : new Set(rows);
  const placed = arrange(changed);
  const out = {} as Record<K, readonly BoardTask[]>;
  for (const key of keys) {
    const list = shown[key];
    const still = current === null ? list : list.filter((task) => current.has(task));
    if (placed[key].length === 0) {
      out[key] = still.length === list.length ? list : still;
      continue;
    }
    const kept = [...still];
    let top = 0;
    while (top < kept.length && pinned(key, kept[top]!)) top += 1;
    for (const task of placed[key]) {
      if (pinned(key, task)) insertInOrder(kept, task, 0, top++);
      else insertInOrder(kept, task, top, kept.length);
    }
    out[key] = kept;
  }
  return sameListsOr(shown, out);
}

/** The board's lanes for `rows` on `today`, from the lanes on screen when they were arranged that day. */
export function keptLanes(shown: BoardLanes | null, rows: readonly BoardTask[], today: LocalDate): BoardLanes {
  const kept =
    shown === null
      ? null
      : rearranged(
          shown,
          BOARD_LANES,
          rows,
          (changed) => arrangeLanes(changed, today),
          (lane, task) => lane === TaskStatus.todo && isFollowUpDue(task, today),
        );
  return kept ?? arrangeLanes(rows, today);
}

/** The backlog's bands for `rows`, from the bands on screen. */
export function keptBands(shown: BacklogBands | null, rows: readonly BoardTask[]): BacklogBands {
  const kept =
    shown === null
      ? null
      : rearranged(
          shown,
          BACKLOG_BANDS,
          rows,
          (changed) => arrangeBands(changed),
          () => false,
        );
  return kept ?? arrangeBands(rows);
}

/**
 * The lanes with task `id` shown as `card`: taken out of its lane, and put in board order in the
 * lane it now belongs to (none: it left the board). The other cards and lanes stay as they are.
 */
export function withCardReplaced(shown: BoardLanes, id: string, card: BoardTask | null, today: LocalDate): BoardLanes {
  const out: Record<string, readonly BoardTask[]> = { ...shown };
  const found = findCard(shown, id);
  if (found !== null) out[found.lane] = shown[found.lane].filter((task) => task.id !== id);
  if (card !== null) {
    const placed = arrangeLanes([card], today);
    for (const lane of BOARD_LANES) {
      for (const task of placed[lane]) {
        const list = [...out[lane]!];
        let top = 0;
        const pinned = (candidate: BoardTask) => lane === TaskStatus.todo && isFollowUpDue(candidate, today);
        while (top < list.length && pinned(list[top]!)) top += 1;
        if (pinned(task)) insertInOrder(list, task, 0, top);
        else insertInOrder(list, task, top, list.length);
        out[lane] = list;
      }
    }
  }
  return out as BoardLanes;
}
