// The page's "now". Normally the device clock; a WebDriver-controlled page (the
// end-to-end tests) may move it with the query parameter `clock`, an instant
// from which the page's time then runs on. Nothing else can set it, and a
// release build never runs under automation.
let offsetMs = 0;

export function pageNow(): Date {
  return new Date(Date.now() + offsetMs);
}

/** Reads `?clock=<ISO instant>` when the page is driven by automation; otherwise does nothing. */
export function installTestClock(search: string, automated: boolean): void {
  if (!automated) return;
  const wanted = new URLSearchParams(search).get('clock');
  if (wanted === null) return;
  const at = Date.parse(wanted);
  if (!Number.isNaN(at)) offsetMs = at - Date.now();
}
