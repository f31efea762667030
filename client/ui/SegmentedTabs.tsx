import { useLayoutEffect, useRef, type ReactNode } from 'react';
import type { Key } from 'react-aria-components';
import { Tab, TabList, TabPanel, Tabs } from 'react-aria-components';

export interface SegmentedTab<K extends string> {
  id: K;
  label: string;
}

export interface SegmentedTabsProps<K extends string> {
  label: string;
  tabs: readonly SegmentedTab<K>[];
  selected: K;
  onChange: (id: K) => void;
  className?: string;
  /** A box around the tab list alone, e.g. for its spacing. */
  listWrapperClassName?: string;
  listClassName?: string;
  tabClassName?: string;
  /** The selected tab's content, shown as its panel. */
  children?: ReactNode;
  panelClassName?: string;
  /** The id of the panel drawn elsewhere on the page that shows the selected tab's content. */
  controls?: string;
}

/**
 * A tab list drawn as a segmented control. The arrow keys move along the reading
 * direction and wrap; Home and End jump to the ends; moving selects.
 */
export function SegmentedTabs<K extends string>(props: SegmentedTabsProps<K>) {
  const { label, tabs, selected, onChange } = props;
  const select = (key: Key) => {
    const hit = tabs.find((tab) => tab.id === key);
    if (hit && hit.id !== selected) onChange(hit.id);
  };
  const list = useRef<HTMLDivElement>(null);
  const { controls } = props;
  // The kit points a selected tab at its own panel, also when a tab draws itself again; a panel
  // drawn elsewhere takes its place.
  useLayoutEffect(() => {
    const root = list.current;
    if (controls === undefined || root === null) return;
    const point = () => {
      const tab = root.querySelector('[role="tab"][aria-selected="true"]');
      if (tab !== null && tab.getAttribute('aria-controls') !== controls) tab.setAttribute('aria-controls', controls);
    };
    point();
    const watch = new MutationObserver(point);
    watch.observe(root, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-controls', 'aria-selected'],
    });
    return () => watch.disconnect();
  }, [controls]);
  return (
    <Tabs selectedKey={selected} onSelectionChange={select} className={props.className}>
      <div ref={list} className={props.listWrapperClassName}>
        <TabList aria-label={label} className={props.listClassName}>
          {tabs.map((tab) => (
            <Tab key={tab.id} id={tab.id} className={props.tabClassName}>
              {tab.label}
            </Tab>
          ))}
        </TabList>
      </div>
      {props.children !== undefined ? (
        <TabPanel id={selected} className={props.panelClassName}>
          {props.children}
        </TabPanel>
      ) : null}
    </Tabs>
  );
}
