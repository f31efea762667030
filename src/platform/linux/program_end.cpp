// The end of the program: the page's question while edits wait, then its save, then the end.
#include "platform/linux/program_end.h"

namespace quorvane::platform::linux_backend {

ProgramEnd::~ProgramEnd() { disarm(); }

void ProgramEnd::request() {
  switch (state_) {
    case State::kFlushing:
      return;
    case State::kAsking:
    case State::kQuestionShown:
      // Asked again: the page answers again, or the wait ends a page that no longer does.
      ask();
      return;
    case State::kRunning:
      if (edits_waiting_ && hooks_.listened(kQuitAskedEvent)) {
        ask();
      } else {
        flush();
      }
      return;
  }
}

void ProgramEnd::on_page_event(std::string_view event) {
  if (event == kEditsWaitingEvent) {
    edits_waiting_ = true;
  } else if (event == kEditsSavedEvent) {
    edits_waiting_ = false;
  } else if (event == kFlushedEvent) {
    if (state_ != State::kFlushing) return;
    disarm();
    hooks_.quit();
  } else if (state_ == State::kAsking || state_ == State::kQuestionShown) {
    if (event == kQuitHeldEvent) {
      // The question is on the screen: the user's answer is waited for, however long.
      disarm();
      state_ = State::kQuestionShown;
    } else if (event == kQuitConfirmedEvent) {
      disarm();
      flush();
    } else if (event == kQuitKeptEvent) {
      disarm();
      state_ = State::kRunning;
    }
  }
}

void ProgramEnd::ask() {
  state_ = State::kAsking;
  // Also from the tray, with the window hidden: the question needs it on the screen.
  hooks_.raise();
  hooks_.emit(kQuitAskedEvent);
  arm([](ProgramEnd& end) { end.flush(); });
}

void ProgramEnd::flush() {
  disarm();
  state_ = State::kFlushing;
  if (!hooks_.listened(kFlushEvent)) {
    hooks_.quit();
    return;
  }
  hooks_.hide();
  hooks_.emit(kFlushEvent);
  arm([](ProgramEnd& end) { end.hooks_.quit(); });
}

void ProgramEnd::arm(void (*fired)(ProgramEnd&)) {
  disarm();
  fired_ = fired;
  timer_ = g_timeout_add(page_wait_ms_, on_timeout, this);
}

void ProgramEnd::disarm() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  fired_ = nullptr;
}

gboolean ProgramEnd::on_timeout(gpointer self) {
  auto* end = static_cast<ProgramEnd*>(self);
  end->timer_ = 0;
  auto* fired = end->fired_;
  end->fired_ = nullptr;
  if (fired != nullptr) fired(*end);
  return G_SOURCE_REMOVE;
}

}  // namespace quorvane::platform::linux_backend
