export interface BackButtonActions {
  canGoBack: boolean;
  goBack: () => void;
  /** Leaves the application (minimises it) when there is nowhere to go back to. */
  leave: () => void;
}

const OVERLAYS = '[role=dialog], [role=menu]';

function isVisible(element: Element): boolean {
  return element.getClientRects().length > 0;
}

/** The mobile build's back button: close the top overlay, else a marked close button, else go back. */
export function handleBackButton(doc: Document, { canGoBack, goBack, leave }: BackButtonActions): void {
  const overlays = Array.from(doc.querySelectorAll(OVERLAYS)).filter(isVisible);
  if (overlays.length > 0) {
    const focused = doc.activeElement;
    const target =
      focused && overlays.some((overlay) => overlay.contains(focused)) ? focused : overlays[overlays.length - 1]!;
    const KeyboardEventType = doc.defaultView?.KeyboardEvent ?? KeyboardEvent;
    target.dispatchEvent(new KeyboardEventType('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    return;
  }
  const closer = Array.from(doc.querySelectorAll('[data-back-closes]')).find(isVisible);
  if (closer) {
    (closer as HTMLElement).click();
    return;
  }
  if (canGoBack) goBack();
  else leave();
}
