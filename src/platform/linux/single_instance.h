// SingleInstance on a lock file and a Unix socket, and the launch message they pass.
#pragma once

#include <glib.h>
#include <sys/file.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/single_instance.h"

namespace quorvane::platform::linux_backend {

// One running instance per user: the first launch holds an flock on <dir>/instance.lock and
// listens on the UNIX socket <dir>/instance.sock; a later launch connects, sends its working
// folder and arguments (each preceded by a NUL) and waits for the running instance's
// acknowledgement. The lock dies with its process, so a crashed instance leaves nothing stale.
// Only peers of the same user are heard.
class SocketSingleInstance final : public SingleInstance {
 public:
  // Takes the lock on an open file: flock(2) in the program; tests put a failing one in.
  using LockFile = int (*)(int fd, int operation);

  // `dir` is created with mode 0700 ($XDG_RUNTIME_DIR/<identifier> in the program). When it
  // cannot be made private (another user made it first), `fallback_dir` is used instead (a
  // folder inside the private data folder in the program), so the guard stays on.
  explicit SocketSingleInstance(std::filesystem::path dir, LockFile lock_file = ::flock,
                                std::filesystem::path fallback_dir = {});
  ~SocketSingleInstance() override;
  SocketSingleInstance(const SocketSingleInstance&) = delete;
  SocketSingleInstance& operator=(const SocketSingleInstance&) = delete;

  // The primary's launches are read on the default main context.
  Role claim(const Launch& self, OnLaunch on_launch) override;

  // How long a later launch keeps trying to reach the running instance.
  static constexpr int kHandOverTimeoutMs = 10000;

  struct Listener;  // the primary's accepting side

 private:
  std::filesystem::path dir_;
  LockFile lock_file_;
  std::filesystem::path fallback_dir_;
  int lock_fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

// The message a launch sends: the folder, then "\0" + argument for every argument.
std::string encode_launch(const Launch& launch);
Launch decode_launch(const std::string& message);

}  // namespace quorvane::platform::linux_backend
