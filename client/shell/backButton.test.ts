// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { handleBackButton } from './backButton';

// jsdom lays nothing out; an element marked data-shown gets one layout box.
function markVisible() {
  for (const element of document.querySelectorAll<HTMLElement>('[data-shown]')) {
    element.getClientRects = () => [{}] as unknown as DOMRectList;
  }
}

function setUp(html: string) {
  document.body.innerHTML = html;
  markVisible();
  const seen: string[] = [];
  document.addEventListener('keydown', function record(event) {
    seen.push(`Escape@${(event.target as HTMLElement).id}`);
    document.removeEventListener('keydown', record);
  });
  const actions = { canGoBack: true, goBack: vi.fn(), leave: vi.fn() };
  return { seen, actions };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the mobile back button', () => {
  test.each([
    {
      case: 'an open menu gets Escape rather than the screen going back',
      html: '<div role="menu" id="menu" data-shown><button id="item">x</button></div>',
      focus: null,
      escapeTo: 'menu',
    },
    {
      case: 'the focused element inside an overlay gets it',
      html: '<div role="dialog" id="a" data-shown><input id="field"></div><div role="dialog" id="b" data-shown></div>',
      focus: 'field',
      escapeTo: 'field',
    },
    {
      case: 'with focus outside, the last overlay in document order gets it',
      html: '<button id="out"></button><div role="dialog" id="a" data-shown></div><div role="menu" id="b" data-shown></div>',
      focus: 'out',
      escapeTo: 'b',
    },
    {
      case: 'an overlay without a layout box is passed over',
      html: '<div role="dialog" id="shown" data-shown></div><div role="dialog" id="gone"></div>',
      focus: null,
      escapeTo: 'shown',
    },
  ])('$case', ({ html, focus, escapeTo }) => {
    const { seen, actions } = setUp(html);
    if (focus) document.getElementById(focus)!.focus();
    handleBackButton(document, actions);
    expect(seen).toEqual([`Escape@${escapeTo}`]);
    expect(actions.goBack).not.toHaveBeenCalled();
    expect(actions.leave).not.toHaveBeenCalled();
  });

  test('the Escape it sends bubbles and can be cancelled', () => {
    const { actions } = setUp('<div role="dialog" id="d" data-shown></div>');
    let sent: KeyboardEvent | null = null;
    document.getElementById('d')!.addEventListener('keydown', (event) => (sent = event));
    handleBackButton(document, actions);
    expect(sent).toMatchObject({ key: 'Escape', bubbles: true, cancelable: true });
  });

  test('without overlays the first visible marked close button is pressed', () => {
    const { actions } = setUp(
      '<button data-back-closes id="hidden-close"></button><button data-back-closes data-shown id="close"></button>',
    );
    const pressed: string[] = [];
    for (const button of document.querySelectorAll('button')) button.addEventListener('click', () => pressed.push(button.id));
    handleBackButton(document, actions);
    expect(pressed).toEqual(['close']);
    expect(actions.goBack).not.toHaveBeenCalled();
  });

  test.each([
    { canGoBack: true, goesBack: 1, leaves: 0 },
    { canGoBack: false, goesBack: 0, leaves: 1 },
  ])('with nothing to close, canGoBack $canGoBack goes back or leaves', ({ canGoBack, goesBack, leaves }) => {
    const { actions } = setUp('<div role="dialog"></div><button data-back-closes></button>');
    handleBackButton(document, { ...actions, canGoBack });
    expect(actions.goBack).toHaveBeenCalledTimes(goesBack);
    expect(actions.leave).toHaveBeenCalledTimes(leaves);
  });
});
