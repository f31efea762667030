import { configure } from '@testing-library/dom';

// findBy… and waitFor wait on what the page shows; their one-second default fails a busy machine,
// not the page. This is a deadline for a screen that never shows it, not a wait.
configure({ asyncUtilTimeout: 20_000 });
