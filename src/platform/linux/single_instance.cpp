// One running instance per user: a lock file and a local socket that takes later launches.
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "platform/linux/paths.h"

namespace quorvane::platform::linux_backend {

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;  // a launch never carries this much

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid();
}

// Sends the launch and waits for the one-byte acknowledgement. Empty on success. `stranger` is
// set when what listens is not this user's: nothing is sent to it.
std::string hand_over(const std::filesystem::path& socket_path, const Launch& self,
                      bool& stranger) {
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return "socket path too long";
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(SocketSingleInstance::kHandOverTimeoutMs);
  std::string last_error;
  while (true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // The launch carries this user's folder and arguments: only this user's instance hears it.
      if (!same_user(fd)) {
        close(fd);
        stranger = true;
        return "the listening instance belongs to another user";
      }
      const std::string message = encode_launch(self);
      std::size_t sent = 0;
      while (sent < message.size()) {
        ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{fd, POLLIN, 0};
      char ack = 0;
      bool acknowledged = sent == message.size() &&
                          poll(&wait, 1, static_cast<int>(std::max<long>(left.count(), 1))) > 0 &&
                          recv(fd, &ack, 1, 0) == 1;
      close(fd);
      return acknowledged ? std::string() : std::string("the running instance did not answer");
    }
    last_error = std::strerror(errno);
    close(fd);
    // The running instance may still be starting: it holds the lock before it listens.
    if (std::chrono::steady_clock::now() >= deadline) return last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string encode_launch(const Launch& launch) {
  std::string message = launch.cwd;
  for (const std::string& arg : launch.args) {
    message += '\0';
    message += arg;
  }
  return message;
}

Launch decode_launch(const std::string& message) {
  Launch launch;
  std::size_t start = message.find('\0');
  launch.cwd = message.substr(0, start);
  while (start != std::string::npos) {
    std::size_t next = message.find('\0', start + 1);
    launch.args.push_back(
        message.substr(start + 1, next == std::string::npos ? next : next - start - 1));
    start = next;
  }
  return launch;
}

// Accepts connections on the main context and reads each one to its end without blocking.
struct SocketSingleInstance::Listener {
  int fd = -1;
  guint source = 0;
  OnLaunch on_launch;
  struct Connection {
    guint source = 0;
    std::string message;
  };
  std::map<int, Connection> connections;

  ~Listener() {
    for (auto& [conn_fd, connection] : connections) {
      g_source_remove(connection.source);
      close(conn_fd);
    }
    if (source != 0) g_source_remove(source);
    if (fd >= 0) close(fd);
  }

  static gboolean on_accept(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Listener*>(data);
    int conn = accept4(self->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) return G_SOURCE_CONTINUE;
    if (!same_user(conn)) {
      close(conn);
      return G_SOURCE_CONTINUE;
    }
    Connection& connection = self->connections[conn];
    connection.source = g_unix_fd_add(
        conn, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, self);
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint conn, GIOCondition, gpointer data) {
    auto* self = static_cast<Listener*>(data);
    auto it = self->connections.find(conn);
    if (it == self->connections.end()) return G_SOURCE_REMOVE;
    char buffer[4096];
    while (true) {
      ssize_t n = recv(conn, buffer, sizeof buffer, 0);
      if (n > 0) {
        it->second.message.append(buffer, static_cast<std::size_t>(n));
        if (it->second.message.size() > kMaxMessage) break;  // drop an oversized sender
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (n == 0) {
        Launch launch = decode_launch(it->second.message);
        const char ack = '\n';
        send(conn, &ack, 1, MSG_NOSIGNAL);
        close(conn);
        self->connections.erase(it);
        if (self->on_launch) self->on_launch(std::move(launch));
        return G_SOURCE_REMOVE;
      }
      break;
    }
    close(conn);
    self->connections.erase(it);
    return G_SOURCE_REMOVE;
  }
};

SocketSingleInstance::SocketSingleInstance(std::filesystem::path dir, LockFile lock_file,
                                           std::filesystem::path fallback_dir)
    : dir_(std::move(dir)), lock_file_(lock_file), fallback_dir_(std::move(fallback_dir)) {}

SocketSingleInstance::~SocketSingleInstance() {
  listener_.reset();
  if (lock_fd_ >= 0) close(lock_fd_);
}

SingleInstance::Role SocketSingleInstance::claim(const Launch& self, OnLaunch on_launch) {
  // Another user who made this folder first could hold the lock and listen in it: such a folder
  // is not trusted. Every launch of this user then meets in the fallback folder instead; without
  // one, this launch runs as the one instance, unguarded.
  std::filesystem::path dir = dir_;
  if (Status folder = make_private_folder(dir); !folder) {
    Status fallback = fallback_dir_.empty() ? folder : make_private_folder(fallback_dir_);
    if (!fallback) {
      std::fprintf(stderr, "warning: single-instance guard off: %s\n", fallback.error().c_str());
      return Role::kPrimary;
    }
    std::fprintf(stderr, "warning: single-instance folder unusable, %s used instead: %s\n",
                 fallback_dir_.c_str(), folder.error().c_str());
    dir = fallback_dir_;
  }
  const std::filesystem::path lock_path = dir / "instance.lock";
  const std::filesystem::path socket_path = dir / "instance.sock";

  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int locked = -1;
  int lock_error = 0;
  if (lock_fd_ >= 0) {
    do {
      locked = lock_file_(lock_fd_, LOCK_EX | LOCK_NB);
      lock_error = locked == 0 ? 0 : errno;
    } while (locked != 0 && lock_error == EINTR);
  }
  // Only a lock that another process holds means another instance; any other failure leaves
  // this launch unguarded but running, rather than waiting and ending with nothing started.
  if (lock_fd_ >= 0 && locked != 0 && lock_error != EWOULDBLOCK) {
    std::fprintf(stderr, "warning: single-instance lock failed: %s\n", std::strerror(lock_error));
    close(lock_fd_);
    lock_fd_ = -1;
    return Role::kPrimary;
  }
  if (lock_fd_ >= 0 && locked != 0) {
    close(lock_fd_);
    lock_fd_ = -1;
    bool stranger = false;
    std::string error = hand_over(socket_path, self, stranger);
    if (stranger) {
      std::fprintf(stderr, "warning: single-instance guard off: %s\n", error.c_str());
      return Role::kPrimary;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "warning: could not hand this launch to the running instance: %s\n",
                   error.c_str());
    }
    return Role::kHandedOver;
  }
  if (lock_fd_ < 0) {
    // Without a lock there is no guard; run as the only instance rather than not at all.
    std::fprintf(stderr, "warning: single-instance lock unavailable: %s\n", std::strerror(errno));
    return Role::kPrimary;
  }

  auto listener = std::make_unique<Listener>();
  listener->on_launch = std::move(on_launch);
  sockaddr_un address{};
  listener->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  g_unlink(socket_path.c_str());  // left by an instance that ended; the lock is ours
  if (listener->fd < 0 || !fill_address(socket_path, address) ||
      bind(listener->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener->fd, 8) != 0) {
    std::fprintf(stderr, "warning: single-instance socket unavailable: %s\n", std::strerror(errno));
    return Role::kPrimary;
  }
  listener->source = g_unix_fd_add(listener->fd, G_IO_IN, Listener::on_accept, listener.get());
  listener_ = std::move(listener);
  return Role::kPrimary;
}

}  // namespace quorvane::platform::linux_backend
