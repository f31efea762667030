// AppLoop on the GLib main loop.
#pragma once

#include <glib.h>

#include <atomic>
#include <functional>

#include "platform/app_loop.h"

namespace quorvane::platform::linux_backend {

// The GLib main loop of the default main context (the one GTK and WebKit dispatch on).
class GlibLoop final : public AppLoop {
 public:
  GlibLoop();
  ~GlibLoop() override;
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;

  void post(std::function<void()> task) override;
  void quit(int status) override;
  // Runs until quit(); answers the status given to quit().
  int run();

 private:
  GMainLoop* loop_;
  std::atomic<int> status_{0};
};

}  // namespace quorvane::platform::linux_backend
