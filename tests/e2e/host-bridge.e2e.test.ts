// The host's page services in the real program: the link-click rule with the opener's answer,
// and host events from the sign-in listener reaching the page.
import { describe, expect, it } from 'vitest';
import { request } from 'node:http';
import { callHost, freePort, programSession, waitFor } from './harness';

const session = programSession();

const kAppPage = 'quorvane://localhost/index.html';
const kElementKey = 'element-6066-11e4-a52e-4f735466cecf';
// Keys of the WebDriver key table.
const kModifierKeys = { ctrl: '\uE009', shift: '\uE008', alt: '\uE00A' } as const;
type Modifier = keyof typeof kModifierKeys;

interface OpenCall {
  url: string;
  reply?: string;
}

interface Probe {
  opens: OpenCall[];
  clicks: { id: string; intercepted: boolean }[];
  events: { event: string; payload: unknown }[];
  loaded: true;
}

/**
 * Records, in the page, what the host's start-up scripts do: the opener calls made through the
 * message handler with their replies (the link-click script drops them), whether a link click
 * was cancelled before it reached the page's default action, and every event the host
 * dispatches. The marker `loaded` is gone once the page is reloaded or navigated away.
 */
async function installProbe(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    const probe: Probe = { opens: [], clicks: [], events: [], loaded: true };
    (window as unknown as { __qvProbe: Probe }).__qvProbe = probe;

    const handler = window.webkit!.messageHandlers!.quorvane!;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (text: string) => {
      const reply = post(text);
      const message = JSON.parse(text) as { cmd: string; args: { url: string } };
      if (message.cmd === 'plugin:opener|open_url') {
        const call: OpenCall = { url: message.args.url };
        probe.opens.push(call);
        void reply.then((value) => (call.reply = String(value)));
      }
      return reply;
    };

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

async function startApp(): Promise<WebdriverIO.Browser> {
  const { browser } = await session.start();
  await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
  await installProbe(browser);
  return browser;
}

async function addLink(browser: WebdriverIO.Browser, id: string, href: string, target: string): Promise<void> {
  await browser.execute(
    (linkId: string, linkHref: string, linkTarget: string) => {
      const link = document.createElement('a');
      link.id = linkId;
      link.href = linkHref;
      if (linkTarget) link.target = linkTarget;
      link.textContent = linkId;
      // Above everything the shell shows, so the click lands on the link.
      link.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;display:block;padding:16px;font-size:24px;background:#fff;';
      document.body.append(link);
    },
    id,
    href,
    target,
  );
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
    const browser = await startApp();
    for (const [index, c] of cases.entries()) {
      const id = `qv-link-${index}`;
      await addLink(browser, id, c.href, c.target);
      await clickLink(browser, id, c.modifier);
      // The probe's click listener runs right after the host's; by then any opener call is made.
      const probe = await waitFor(async () => {
        const seen = await readProbe(browser);
        return seen?.clicks.some((click) => click.id === id) ? seen : undefined;
      }, `the click on ${id}`);
      const click = probe.clicks.find((seen) => seen.id === id);
      expect(click, c.name).toEqual({ id, intercepted: c.opened !== undefined });
      if (c.opened === undefined) {
        expect(
          probe.opens.map((call) => call.url),
          c.name,
        ).not.toContain(c.href);
      } else {
        const opened = c.opened;
        const call = await waitFor(async () => {
          const seen = await readProbe(browser);
          return seen?.opens.find((open) => open.url === opened && open.reply !== undefined);
        }, `the opener's answer for ${c.href}`);
        expect(JSON.parse(call.reply!), c.name).toEqual({ err: `Not allowed to open url ${opened}` });
      }
      await browser.execute((linkId: string) => document.getElementById(linkId)?.remove(), id);
    }

    // Every opener call belongs to an intercepted click, and the page never left or reloaded.
    const probe = await readProbe(browser);
    expect(probe?.opens.map((call) => call.url)).toEqual(cases.flatMap((c) => (c.opened ? [c.opened] : [])));
    expect(probe?.loaded).toBe(true);
    expect(await browser.getUrl()).toBe(kAppPage);
    expect(await browser.getWindowHandles()).toHaveLength(1);
  });

  it('leaves a click the page has already handled alone', async () => {
    const browser = await startApp();
    await addLink(browser, 'qv-handled', 'https://elsewhere.example/handled', '_blank');
    await browser.execute(() => document.getElementById('qv-handled')!.addEventListener('click', (event) => event.preventDefault()));
    await clickLink(browser, 'qv-handled');
    await waitFor(async () => (await readProbe(browser))?.clicks.length || undefined, 'the click');
    expect((await readProbe(browser))?.opens).toEqual([]);
  });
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
    const browser = await startApp();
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
