// The GLib main loop behind AppLoop.
#include "platform/linux/app_loop.h"

#include <memory>
#include <utility>

namespace quorvane::platform::linux_backend {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GlibLoop::GlibLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GlibLoop::~GlibLoop() { g_main_loop_unref(loop_); }

void GlibLoop::post(std::function<void()> task) {
  // g_idle_add is safe from any thread and always defers, also on the main thread itself.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  free_task);
}

void GlibLoop::quit(int status) {
  status_.store(status);
  GMainLoop* loop = g_main_loop_ref(loop_);
  post([loop] {
    g_main_loop_quit(loop);
    g_main_loop_unref(loop);
  });
}

int GlibLoop::run() {
  g_main_loop_run(loop_);
  return status_.load();
}

}  // namespace quorvane::platform::linux_backend
