// How a normal end of the program goes. The page first gets a short, bounded moment to save
// what it holds. While it has told the host that edits wait on a refused save, a close or a
// quit asks the page first: it shows the user the question and answers whether to end.
#pragma once

#include <glib.h>

#include <functional>
#include <string_view>

namespace quorvane::platform::linux_backend {

class ProgramEnd {
 public:
  // The host to page: "save what you hold" and "edits wait: ask the user".
  static constexpr std::string_view kFlushEvent = "app://flush";
  static constexpr std::string_view kQuitAskedEvent = "app://quit-asked";
  // The page to host.
  static constexpr std::string_view kFlushedEvent = "app://flushed";
  static constexpr std::string_view kEditsWaitingEvent = "app://edits-waiting";
  static constexpr std::string_view kEditsSavedEvent = "app://edits-saved";
  static constexpr std::string_view kQuitHeldEvent = "app://quit-held";
  static constexpr std::string_view kQuitConfirmedEvent = "app://quit-confirmed";
  static constexpr std::string_view kQuitKeptEvent = "app://quit-kept";

  // Long enough for a save of pending edits (or for the page to put its question up), short
  // enough that a quit still feels immediate when the page does not answer.
  static constexpr guint kPageWaitMs = 1500;

  struct Hooks {
    std::function<void()> hide;   // the window
    std::function<void()> raise;  // the window shown, restored and focused
    std::function<void(std::string_view event)> emit;
    std::function<bool(std::string_view event)> listened;  // the page listens to the event
    std::function<void()> quit;                            // ends the loop with 0
  };

  explicit ProgramEnd(Hooks hooks, guint page_wait_ms = kPageWaitMs)
      : hooks_(std::move(hooks)), page_wait_ms_(page_wait_ms) {}
  ~ProgramEnd();
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;

  // A close that goes ahead, or a quit. Main thread.
  void request();
  // An event the page emitted to the host. Main thread.
  void on_page_event(std::string_view event);

  // Whether the page said edits wait on a refused save.
  bool edits_waiting() const { return edits_waiting_; }

 private:
  enum class State { kRunning, kAsking, kQuestionShown, kFlushing };

  void ask();
  void flush();
  void arm(void (*fired)(ProgramEnd&));
  void disarm();
  static gboolean on_timeout(gpointer self);

  Hooks hooks_;
  guint page_wait_ms_;
  State state_ = State::kRunning;
  bool edits_waiting_ = false;
  guint timer_ = 0;
  void (*fired_)(ProgramEnd&) = nullptr;
};

}  // namespace quorvane::platform::linux_backend
