// A stand-in for the system browser in tests: follows the provider's pages over HTTP, carrying
// its cookies, up to the redirect to the app's loopback address, and hands that address back
// without requesting it.
import { LOOPBACK_REDIRECT_URI } from './provider';

const kMaxHops = 20;

export async function followAuthorization(address: string, redirectPrefix = LOOPBACK_REDIRECT_URI): Promise<string> {
  const cookies = new Map<string, string>();
  let next = address;
  for (let hop = 0; hop < kMaxHops; hop++) {
    if (next.startsWith(redirectPrefix)) return next;
    const response = await fetch(next, {
      redirect: 'manual',
      headers: { Cookie: [...cookies].map(([name, value]) => `${name}=${value}`).join('; ') },
    });
    for (const line of response.headers.getSetCookie()) {
      const pair = line.split(';', 1)[0] ?? '';
      const split = pair.indexOf('=');
      if (split > 0) cookies.set(pair.slice(0, split), pair.slice(split + 1));
    }
    const location = response.headers.get('location');
    if (response.status < 300 || response.status >= 400 || location === null) {
      throw new Error(`the provider stopped at ${response.status} for ${new URL(next).pathname}`);
    }
    next = new URL(location, next).toString();
  }
  throw new Error('too many redirects');
}
