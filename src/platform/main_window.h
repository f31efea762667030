// A top-level window and its events, as the window handlers see them.
#pragma once

#include <string>

namespace quorvane::platform {

// One window event as the window handlers see it. A close request may be prevented.
struct WindowEvent {
  enum class Kind { kFocusChanged, kCloseRequested, kOther };
  Kind kind = Kind::kOther;
  bool focused = false;        // kFocusChanged: the window gained (true) or lost the focus
  bool prevent_close = false;  // kCloseRequested: set by a handler to keep the window
};

// The page's own texts for the entries the web view's context menu keeps; an empty text leaves
// the entry as the web view labels it.
struct ContextMenuLabels {
  std::string cut;
  std::string copy;
  std::string paste;
  std::string paste_as_plain_text;
  std::string delete_text;
  std::string select_all;
  std::string copy_link_address;
  std::string no_guesses_found;
  std::string ignore_spelling;
  std::string learn_spelling;
  std::string ignore_grammar;
  bool operator==(const ContextMenuLabels&) const = default;
};

// A top-level window by label. Main thread only. The requests cannot fail in a way the
// callers act on; they are fire-and-forget.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void unminimize() = 0;
  virtual void set_focus() = 0;
  // Hides the window; its page stays loaded and keeps running.
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  // Labels the entries of its web view's context menu from now on.
  virtual void set_context_menu_labels(ContextMenuLabels labels) = 0;
};

}  // namespace quorvane::platform
