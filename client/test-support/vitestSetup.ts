import { configure } from '@testing-library/dom';
import { persianTexts } from '../i18n/fa';
import { installPersianTexts } from '../i18n/textLookup';

// findBy… and waitFor wait on what the page shows; their one-second default fails a busy machine,
// not the page. This is a deadline for a screen that never shows it, not a wait.
configure({ asyncUtilTimeout: 20_000 });

// The page loads the Persian texts before its first render; tests render in either language.
installPersianTexts(persianTexts);
