// The sign-in redirect listener on libsoup, bound to loopback only.
#include "platform/linux/loopback_listener.h"

#include <string>
#include <utility>

namespace quorvane::platform::linux_backend {

namespace {

struct Handler {
  std::uint16_t port;
  std::string expected_state;
  LoopbackListener::OnRequest on_request;
};

// The browser page of an answer that is not the waiting sign-in's (an old tab, another local
// program) must not read as if the sign-in went on.
std::string_view reply_text(const Handler& handler, GHashTable* query) {
  if (handler.expected_state.empty()) return LoopbackListener::kReplyText;
  const auto* state = static_cast<const char*>(g_hash_table_lookup(query, "state"));
  return state != nullptr && handler.expected_state == state ? LoopbackListener::kReplyText
                                                             : LoopbackListener::kNoSignInText;
}

// Only the redirect of a sign-in ends the wait: the redirect path with a `state` parameter.
bool is_sign_in_redirect(GUri* uri, GHashTable* query) {
  const char* path = g_uri_get_path(uri);
  return path != nullptr && path == LoopbackListener::kRedirectPath && query != nullptr &&
         g_hash_table_contains(query, "state");
}

void answer_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query,
                    gpointer data) {
  auto* handler = static_cast<Handler*>(data);
  GUri* uri = soup_server_message_get_uri(message);
  if (!is_sign_in_redirect(uri, query)) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  const std::string_view text = reply_text(*handler, query);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC,
                                   text.data(), text.size());
  // The address is rebuilt on the listening address, not on the request's Host header. It
  // carries the sign-in code, so it is handed on and never logged.
  std::string address = "http://127.0.0.1:" + std::to_string(handler->port);
  address += LoopbackListener::kRedirectPath;
  if (const char* raw_query = g_uri_get_query(uri)) address += std::string("?") + raw_query;
  if (handler->on_request) handler->on_request(address);
}

void free_handler(gpointer data) { delete static_cast<Handler*>(data); }

}  // namespace

SoupLoopbackListener::~SoupLoopbackListener() {
  for (auto& [port, server] : servers_) soup_server_disconnect(server->server.get());
}

Result<std::uint16_t> SoupLoopbackListener::start(std::span<const std::uint16_t> ports,
                                                  std::string expected_state,
                                                  OnRequest on_request) {
  std::string last_error = "no port to listen on";
  for (std::uint16_t port : ports) {
    // A sign-in that the page left waiting (a reload, a closed tab) must not hold the port:
    // a new start replaces this listener's own server on it.
    cancel(port);
    GObjectPtr<SoupServer> server(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(server.get(), nullptr, answer_request,
                            new Handler{port, expected_state, on_request}, free_handler);
    GError* raw_error = nullptr;
    // IPv4 only and local: binds 127.0.0.1, never another interface.
    if (!soup_server_listen_local(server.get(), port, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error)) {
      GErrorPtr error(raw_error);
      // A fixed text for a port that another program holds: the page tells the user so.
      if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) {
        last_error = "port " + std::to_string(port) + " is in use";
      } else {
        last_error = error ? error->message : "cannot listen on port " + std::to_string(port);
      }
      continue;
    }
    servers_[port] = std::make_unique<Server>(Server{port, std::move(server)});
    return port;
  }
  return fail(std::move(last_error));
}

void SoupLoopbackListener::cancel(std::uint16_t port) {
  auto it = servers_.find(port);
  if (it == servers_.end()) return;
  soup_server_disconnect(it->second->server.get());
  servers_.erase(it);
}

}  // namespace quorvane::platform::linux_backend
