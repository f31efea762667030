// The loopback listener that receives the sign-in redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/result.h"

namespace quorvane::platform {

// The sign-in redirect listener: HTTP on 127.0.0.1 only. A request to the redirect path that
// carries a `state` parameter is answered with a page reading "Please return to the app." and
// its full address reported to the caller (one whose state is not the expected one, when one is
// given, reads that it belongs to no waiting sign-in: the caller passes it over); any other request
// (a stray /favicon.ico, a probe of another local program) gets a 404 and is not reported, so the
// sign-in keeps waiting. Main thread.
class LoopbackListener {
 public:
  using OnRequest = std::function<void(const std::string& address)>;
  static constexpr std::uint16_t kSignInPort = 8734;
  static constexpr std::string_view kReplyText = "Please return to the app.";
  static constexpr std::string_view kNoSignInText =
      "This page belongs to no sign-in that is waiting. You can close it.";
  static constexpr std::string_view kRedirectPath = "/callback";

  virtual ~LoopbackListener() = default;
  // Listens on the first port of `ports` that is free, replacing a server of its own on it;
  // answers that port or the error text of the last attempt ("port <n> is in use" when another
  // program holds it). `on_request` gets "http://127.0.0.1:<port>/callback?<query>".
  // `expected_state` empty: every redirect reads as the waiting sign-in's.
  virtual Result<std::uint16_t> start(std::span<const std::uint16_t> ports,
                                      std::string expected_state, OnRequest on_request) = 0;
  // Stops listening on `port`; a port that is not listening is no error.
  virtual void cancel(std::uint16_t port) = 0;
};

}  // namespace quorvane::platform
