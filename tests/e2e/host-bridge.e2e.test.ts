// The host's page services in the real program: the link-click rule with the opener's answer,
// only the app page reaching the host, and host events from the sign-in listener reaching the page.
import { describe, expect, it } from 'vitest';
import { request } from 'node:http';
import { callHost, freePort, programSession, waitFor } from './harness';
import { dirsWithBrowser, openedAddresses } from './signInSupport';

const session = programSession();

const kAppPage = 'quorvane://localhost/index.html';
const kElementKey = 'element-6066-11e4-a52e-4f735466cecf';
// Keys of the WebDriver key table.
const kModifierKeys = { ctrl: '\uE009', shift: '\uE008', alt: '\uE00A' } as const;
type Modifier = keyof typeof kModifierKeys;

interface Probe {
  clicks: { id: string; intercepted: boolean }[];
  events: { event: string; payload: unknown }[];
  loaded: true;
}

/**
 * Records, in the page, what the host's start-up scripts do: whether a link click was cancelled
 * before it reached the page's default action, and every event the host dispatches. The
 * link-click script's calls go through a script world of its own that the page cannot see: what
 * it opened is what the stand-in browser received. The marker `loaded` is gone once the page is
 * reloaded or navigated away.
 */
async function installProbe(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    const probe: Probe = { clicks: [], events: [], loaded: true };
    (window as unknown as { __qvProbe: Probe }).__qvProbe = probe;

    // Added after the host's link-click listener, on the same target and phase: it runs next
    // and sees that listener's decision. It then cancels what the host let through, so the
    // view never tries to leave the app origin.
    window.addEventListener('click', (event) => {
      const link = event.target instanceof Element ? event.target.closest('a') : null;
      if (!link) return;
      probe.clicks.push({ id: link.id, intercepted: event.defaultPrevented });
      event.preventDefault();
    });

    const marker = window.__QUORVANE_HOST__!;
    const dispatch = marker.dispatch;
    marker.dispatch = (event: string, payload: unknown) => {
      probe.events.push({ event, payload });
      dispatch?.(event, payload);
    };
  });
}

async function readProbe(browser: WebdriverIO.Browser): Promise<Probe | null> {
  return browser.execute(() => (window as unknown as { __qvProbe?: Probe }).__qvProbe ?? null);
}

/** The program with a stand-in browser that records every http(s) address it is asked to open. */
async function startApp(): Promise<{ browser: WebdriverIO.Browser; opened: () => string[] }> {
  const dirs = dirsWithBrowser();
  const { browser } = await session.start({ dirs });
  await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
  await installProbe(browser);
  return { browser, opened: () => openedAddresses(dirs) };
}

/** A link above everything the shell shows; `userLinks` puts it in a list of user-written links, as comments are. */
async function addLink(browser: WebdriverIO.Browser, id: string, href: string, target: string, userLinks = false): Promise<void> {
  await browser.execute(
    (linkId: string, linkHref: string, linkTarget: string, inUserLinks: boolean) => {
      const link = document.createElement('a');
      link.id = linkId;
      link.href = linkHref;
      if (linkTarget) link.target = linkTarget;
      link.textContent = linkId;
      const holder = document.createElement('div');
      if (inUserLinks) holder.setAttribute('data-user-links', '');
      holder.id = `${linkId}-holder`;
      // Above everything the shell shows, so the click lands on the link.
      link.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;display:block;padding:16px;font-size:24px;background:#fff;';
      holder.append(link);
      document.body.append(holder);
    },
    id,
    href,
    target,
    userLinks,
  );
}

/** A real click on a comment-like link, which opens any web address: every earlier click has been handled by then. */
async function openUserLink(browser: WebdriverIO.Browser, opened: () => string[], href: string): Promise<void> {
  await addLink(browser, 'qv-user-link', href, '_blank', true);
  await clickLink(browser, 'qv-user-link');
  await waitFor(() => opened().includes(href) || undefined, `the stand-in browser to open ${href}`);
  await browser.execute(() => document.getElementById('qv-user-link-holder')?.remove());
}

/** A real pointer click on the link, with `modifier` held down. */
async function clickLink(browser: WebdriverIO.Browser, id: string, modifier?: Modifier): Promise<void> {
  const link = await browser.$(`#${id}`);
  if (!modifier) {
    await link.click();
    return;
  }
  const key = kModifierKeys[modifier];
  await browser.performActions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [{ type: 'keyDown', value: key }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: key }],
    },
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pause' },
        { type: 'pointerMove', duration: 0, origin: { [kElementKey]: link.elementId }, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
        { type: 'pause' },
      ],
    },
  ]);
  await browser.releaseActions();
}

describe('the link-click rule in the running page', () => {
  // Only addresses the opener refuses: a granted one would start the desktop's browser.
  const cases: {
    name: string;
    href: string;
    target: string;
    modifier?: Modifier;
    opened?: string;
  }[] = [
    {
      name: 'a plain click on a new-window link goes to the opener',
      href: 'https://elsewhere.example/page?q=1',
      target: '_blank',
      opened: 'https://elsewhere.example/page?q=1',
    },
    {
      name: 'a look-alike of the identity provider is refused too',
      href: 'https://id.quorvane.app.elsewhere.example/authorize',
      target: '_blank',
      opened: 'https://id.quorvane.app.elsewhere.example/authorize',
    },
    {
      name: 'a mail link in a new window goes to the opener',
      href: 'mailto:someone@elsewhere.example',
      target: '_blank',
      opened: 'mailto:someone@elsewhere.example',
    },
    { name: 'a plain click on a same-window link is left to the page', href: 'https://elsewhere.example/plain', target: '' },
    {
      name: 'a Ctrl-click on a same-window link goes to the opener',
      href: 'https://elsewhere.example/ctrl',
      target: '',
      modifier: 'ctrl',
      opened: 'https://elsewhere.example/ctrl',
    },
    {
      name: 'a Shift-click on a same-window link goes to the opener',
      href: 'https://elsewhere.example/shift',
      target: '',
      modifier: 'shift',
      opened: 'https://elsewhere.example/shift',
    },
    {
      name: 'an Alt-click on a new-window link is left to the page',
      href: 'https://elsewhere.example/alt',
      target: '_blank',
      modifier: 'alt',
    },
    { name: 'a new-window link of another protocol is left to the page', href: 'ftp://elsewhere.example/file', target: '_blank' },
  ];

  it('sends only the clicks of the rule to the opener, which refuses addresses outside the identity provider', async () => {
    const { browser, opened } = await startApp();
    for (const [index, c] of cases.entries()) {
      const id = `qv-link-${index}`;
      await addLink(browser, id, c.href, c.target);
      await clickLink(browser, id, c.modifier);
      // The probe's click listener runs right after the host's and sees its decision.
      const probe = await waitFor(async () => {
        const seen = await readProbe(browser);
        return seen?.clicks.some((click) => click.id === id) ? seen : undefined;
      }, `the click on ${id}`);
      const click = probe.clicks.find((seen) => seen.id === id);
      expect(click, c.name).toEqual({ id, intercepted: c.opened !== undefined });
      await browser.execute((linkId: string) => document.getElementById(`${linkId}-holder`)?.remove(), id);
    }

    // A comment link's real click opens; the opener handles the clicks in order, so by then every
    // earlier one was refused: the browser received nothing else.
    await openUserLink(browser, opened, 'https://elsewhere.example/comment');
    expect(opened()).toEqual(['https://elsewhere.example/comment']);
    const probe = await readProbe(browser);
    expect(probe?.loaded).toBe(true);
    expect(await browser.getUrl()).toBe(kAppPage);
    expect(await browser.getWindowHandles()).toHaveLength(1);
  });

  it('opens outside addresses only for a real click on a comment link, never for a page script', async () => {
    const { browser, opened } = await startApp();
    // The page's own road to the opener: the mark that the link-click script sets counts for nothing there.
    for (const url of ['https://elsewhere.example/forged', 'http://elsewhere.example/forged']) {
      expect(await callHost(browser, 'plugin:opener|open_url', { url, via: 'user-link-click' })).toEqual({
        err: `Not allowed to open url ${url}`,
        code: 'refused',
      });
    }
    // Nor can a page script reach the link-click script's world: its handler does not exist here.
    expect(
      await browser.execute(
        () => typeof (window as { webkit?: { messageHandlers?: Record<string, unknown> } }).webkit?.messageHandlers?.quorvaneLinks,
      ),
    ).toBe('undefined');
    // A script's click on a comment link is not the user's: the link is kept from the page but not opened.
    await addLink(browser, 'qv-scripted', 'https://elsewhere.example/scripted', '_blank', true);
    await browser.execute(() => document.getElementById('qv-scripted')!.click());
    await waitFor(
      async () => (await readProbe(browser))?.clicks.some((click) => click.id === 'qv-scripted' && click.intercepted) || undefined,
      'the scripted click',
    );

    await openUserLink(browser, opened, 'https://elsewhere.example/comment?q=1#top');
    expect(opened()).toEqual(['https://elsewhere.example/comment?q=1#top']);
    expect(await browser.getUrl()).toBe(kAppPage);
  });

  it('leaves a click the page has already handled alone', async () => {
    const { browser, opened } = await startApp();
    await addLink(browser, 'qv-handled', 'https://elsewhere.example/handled', '_blank', true);
    await browser.execute(() => document.getElementById('qv-handled')!.addEventListener('click', (event) => event.preventDefault()));
    await clickLink(browser, 'qv-handled');
    await waitFor(async () => (await readProbe(browser))?.clicks.length || undefined, 'the click');
    await browser.execute(() => document.getElementById('qv-handled-holder')?.remove());
    await openUserLink(browser, opened, 'https://elsewhere.example/after');
    expect(opened()).toEqual(['https://elsewhere.example/after']);
  });
});

describe('only the app page reaches the host', () => {
  it('refuses frames, blank documents, outside navigation, form posts and new windows', async () => {
    const { browser } = await startApp();
    const select = { cmd: 'sqlite_select', args: { sql: 'SELECT 1 AS x', params: [] } };
    expect(await callHost(browser, select.cmd, select.args)).toEqual({ ok: [{ x: 1 }] });

    // A frame's call, sent to the message handler that every frame sees, is refused: the app uses no frames.
    const fromFrame = await browser.executeAsync((text: string, done: (reply: string) => void) => {
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const handlers = (
        frame.contentWindow as unknown as { webkit: { messageHandlers: Record<string, { postMessage(t: string): Promise<unknown> }> } }
      ).webkit.messageHandlers;
      void handlers.quorvane!.postMessage(text).then(
        (reply) => done(String(reply)),
        (error: unknown) => done(`rejected ${String(error)}`),
      );
    }, JSON.stringify(select));
    expect(JSON.parse(fromFrame)).toEqual({
      err: "host call refused: it does not come from the program's page",
      code: 'refused',
      ms: expect.any(Number),
    });

    // A sandboxed srcdoc frame and an inner frame of the app's own origin: the host refuses their
    // documents. It decides on its main thread, in order with the calls, so after two answered
    // calls neither frame can still come to show anything.
    await browser.execute((text: string) => {
      const seen: string[] = [];
      (window as unknown as { __qvFrames: { seen: string[]; inner: HTMLIFrameElement } }).__qvFrames = {
        seen,
        inner: document.createElement('iframe'),
      };
      window.addEventListener('message', (event) => seen.push(String(event.data)));
      const sandboxed = document.createElement('iframe');
      sandboxed.setAttribute('sandbox', 'allow-scripts');
      sandboxed.srcdoc = `<script>
        parent.postMessage('ran', '*');
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvane;
        if (handler) handler.postMessage(${JSON.stringify(text)}).then((r) => parent.postMessage(String(r), '*'), (e) => parent.postMessage('rejected ' + e, '*'));
      </script>`;
      document.body.append(sandboxed);
      const inner = (window as unknown as { __qvFrames: { inner: HTMLIFrameElement } }).__qvFrames.inner;
      inner.src = '/index.html';
      document.body.append(inner);
    }, JSON.stringify(select));
    for (let round = 0; round < 2; round++) expect(await callHost(browser, select.cmd, select.args)).toEqual({ ok: [{ x: 1 }] });
    const frames = await browser.execute(() => {
      const state = (window as unknown as { __qvFrames: { seen: string[]; inner: HTMLIFrameElement } }).__qvFrames;
      return { seen: state.seen, inner: state.inner.contentDocument?.querySelector('#app-ready') ? 'app' : 'empty' };
    });
    const refusal = JSON.stringify({ err: "host call refused: it does not come from the program's page", code: 'refused' });
    // Were the sandboxed document shown after all, its script would get the refusal and nothing else.
    expect(frames.seen.filter((message) => message !== 'ran' && message !== refusal)).toEqual([]);
    expect(frames.inner).toBe('empty');

    // The top page goes nowhere: an outside address, a blank document, a form post, a new window.
    const attempts: [string, () => void][] = [
      ['an outside address', () => (location.href = 'https://elsewhere.example/')],
      ['about:blank', () => (location.href = 'about:blank')],
      ['about:srcdoc', () => (location.href = 'about:srcdoc')],
      [
        'a form post to the app origin',
        () => {
          const form = document.createElement('form');
          form.method = 'post';
          form.action = '/index.html';
          document.body.append(form);
          form.submit();
        },
      ],
      [
        'a form post elsewhere',
        () => {
          const form = document.createElement('form');
          form.method = 'post';
          form.action = 'https://elsewhere.example/post';
          document.body.append(form);
          form.submit();
        },
      ],
    ];
    for (const [name, attempt] of attempts) {
      await browser.execute(attempt);
      // The host answers calls in order on its main thread, where it also refuses the navigation.
      expect(await callHost(browser, select.cmd, select.args), name).toEqual({ ok: [{ x: 1 }] });
      expect((await readProbe(browser))?.loaded, name).toBe(true);
    }
    expect(await browser.execute(() => window.open('https://elsewhere.example/popup') === null)).toBe(true);
    expect(await browser.execute(() => window.open('about:blank') === null)).toBe(true);
    expect(await browser.getWindowHandles()).toHaveLength(1);
    expect(await browser.getUrl()).toBe(kAppPage);
    expect((await readProbe(browser))?.loaded).toBe(true);
  }, 240_000);
});

interface HttpAnswer {
  status: number;
  type: string;
  body: string;
}

/** One GET on a fresh connection (no keep-alive pool), as a browser's first request makes. */
function get(url: string): Promise<HttpAnswer> {
  return new Promise((resolveAnswer, reject) => {
    const outgoing = request(url, { agent: false }, (incoming) => {
      let body = '';
      incoming.setEncoding('utf8');
      incoming.on('data', (chunk: string) => (body += chunk));
      incoming.on('end', () => resolveAnswer({ status: incoming.statusCode ?? 0, type: String(incoming.headers['content-type']), body }));
    });
    outgoing.on('error', reject);
    outgoing.end();
  });
}

describe('host events in the running page', () => {
  it('delivers the sign-in redirect from the loopback listener as "oauth://url" until the listener is cancelled', async () => {
    const { browser } = await startApp();
    const port = await freePort();

    const listened = (await callHost(browser, 'plugin:event|listen', {
      event: 'oauth://url',
      target: { kind: 'Any' },
      handler: 1,
    })) as { ok?: unknown };
    expect(typeof listened.ok).toBe('number');
    expect(await callHost(browser, 'plugin:oauth|start', { config: { ports: [port] } })).toEqual({ ok: port });

    const address = `http://127.0.0.1:${port}/callback?code=abc&state=xyz`;
    const answer = await get(address);
    expect(answer).toEqual({ status: 200, type: expect.stringMatching(/^text\/html/), body: 'Please return to the app.' });
    const events = await waitFor(async () => {
      const seen = (await readProbe(browser))?.events.filter((e) => e.event === 'oauth://url');
      return seen?.length ? seen : undefined;
    }, 'the oauth://url event');
    expect(events).toEqual([{ event: 'oauth://url', payload: address }]);

    expect(await callHost(browser, 'plugin:oauth|cancel', { port })).toEqual({ ok: null });
    await expect(get(address)).rejects.toMatchObject({ code: 'ECONNREFUSED' });
    expect(await callHost(browser, 'plugin:event|unlisten', { event: 'oauth://url', eventId: listened.ok })).toEqual({
      ok: null,
    });
    expect((await readProbe(browser))?.events.filter((e) => e.event === 'oauth://url')).toHaveLength(1);
  });
});
