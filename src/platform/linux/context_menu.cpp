// The context menu filter: which of WebKit's entries stay, and under which words.
#include "platform/linux/context_menu.h"

#include <string>
#include <vector>

namespace quorvane::platform::linux_backend {

namespace {

// The page's label for an entry the menu keeps; null for the entries it does not keep, and
// empty for the spelling guesses, whose text is the guessed word. Navigation, downloads,
// reloading and the inspector would act behind the page's back.
const std::string* kept_label(WebKitContextMenuAction action, const ContextMenuLabels& labels) {
  static const std::string kOwnText;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return &labels.cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return &labels.copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return &labels.paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return &labels.paste_as_plain_text;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return &labels.delete_text;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return &labels.select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return &kOwnText;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return &labels.no_guesses_found;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return &labels.ignore_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return &labels.learn_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return &labels.ignore_grammar;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return &labels.copy_link_address;
    default:
      return nullptr;
  }
}

}  // namespace

void keep_editing_entries(WebKitContextMenu* menu, const ContextMenuLabels& labels) {
  std::vector<WebKitContextMenuItem*> kept;
  bool separator_due = false;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      separator_due = !kept.empty();
      continue;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const std::string* label = kept_label(action, labels);
    if (label == nullptr) continue;
    // Menu items start floating: every kept one holds a plain reference until appended.
    if (separator_due) {
      kept.push_back(
          WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(webkit_context_menu_item_new_separator())));
    }
    separator_due = false;
    // An entry made again from its stock action does the same, under the page's words.
    kept.push_back(label->empty() ? WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item))
                                  : WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(
                                        webkit_context_menu_item_new_from_stock_action_with_label(
                                            action, label->c_str()))));
  }
  webkit_context_menu_remove_all(menu);
  for (WebKitContextMenuItem* item : kept) {
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
}

}  // namespace quorvane::platform::linux_backend
