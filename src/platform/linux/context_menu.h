// The web view's own context menu, filtered down to what edits text, in the page's words.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/main_window.h"

namespace quorvane::platform::linux_backend {

// Leaves in the web view's own context menu only the entries that edit text and the one that
// copies a link's address, without separators at either end or two in a row; each kept entry
// with a fixed text takes the page's label for it (spelling guesses keep the guessed word).
void keep_editing_entries(WebKitContextMenu* menu, const ContextMenuLabels& labels);

}  // namespace quorvane::platform::linux_backend
