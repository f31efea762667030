// LoopbackListener on a libsoup server.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <memory>

#include "platform/linux/gobject.h"
#include "platform/loopback_listener.h"

namespace quorvane::platform::linux_backend {

// A libsoup server per started port, on the default main context, bound to 127.0.0.1 only.
class SoupLoopbackListener final : public LoopbackListener {
 public:
  SoupLoopbackListener() = default;
  ~SoupLoopbackListener() override;
  SoupLoopbackListener(const SoupLoopbackListener&) = delete;
  SoupLoopbackListener& operator=(const SoupLoopbackListener&) = delete;

  Result<std::uint16_t> start(std::span<const std::uint16_t> ports, std::string expected_state,
                              OnRequest on_request) override;
  void cancel(std::uint16_t port) override;

 private:
  struct Server {
    std::uint16_t port = 0;
    GObjectPtr<SoupServer> server;
  };
  std::map<std::uint16_t, std::unique_ptr<Server>> servers_;
};

}  // namespace quorvane::platform::linux_backend
