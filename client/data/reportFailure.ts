// The one place a failure the page recovers from (or shows in its own words) is reported, so
// that a reader of the console finds them all in one shape: where, then the reason as given.

/** Reports a failure at `where` ("failed to save the task"); the page carries on. */
export function reportFailure(where: string, error: unknown): void {
  console.warn(where, error);
}
