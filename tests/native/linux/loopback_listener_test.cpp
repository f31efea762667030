// The sign-in listener and the plugin commands on a real libsoup server.
#include "platform/linux/loopback_listener.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/main_context.h"
#include "platform/linux/plugin_host.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::spin_until;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A port on 127.0.0.1 that was free a moment ago (the kernel's choice).
std::uint16_t free_port() {
  // The address below leaves the port at zero, which asks the kernel to choose one; getsockname
  // then reads the choice back. The socket is closed before returning, so the port is not reserved
  // for the caller.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Holds a port busy for the life of the object.
struct BusyPort {
  // Also binds to port zero, but keeps the socket open and listening, so a later bind to the same
  // address and port fails until the destructor closes it.
  BusyPort() : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~BusyPort() { close(fd); }
  int fd;
  std::uint16_t port = 0;
};

// Connects to `host`:`port`; -1 when refused.
int connect_to(const char* host, std::uint16_t port) {
  // The caller owns the returned descriptor and must close it. `host` has to be a numeric IPv4
  // address, since inet_pton resolves no names. The kernel completes a connection to a listening
  // socket by itself, so tests may call this on the main thread while the server's main context is
  // idle.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, host, &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends one raw HTTP request while this thread runs the listener's main context.
std::string http_get(std::uint16_t port, const std::string& target) {
  std::optional<std::string> reply;
  // The server answers from the main context of the calling thread. A blocking recv on that same
  // thread would wait for a reply that could never be produced, so the client gets a thread of its
  // own.
  std::thread client([&] {
    std::string text;
    int fd = connect_to("127.0.0.1", port);
    if (fd >= 0) {
      // "Connection: close" makes the server end the connection after its answer; that is what
      // brings recv to 0 and ends the loop below.
      std::string request = "GET " + target +
                            " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                            "\r\nConnection: close\r\n\r\n";
      send(fd, request.data(), request.size(), 0);
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
      close(fd);
    }
    // Set even when the connection failed, with empty text, so that the wait below ends in that
    // case too.
    reply = text;
  });
  // Callbacks given to the listener run inside this wait, on the test's own thread. By the time
  // http_get returns, a test can read what they recorded.
  spin_until([&] { return reply.has_value(); });
  client.join();
  return *reply;
}

TEST(LoopbackListener, AnswersTheBrowserAndReportsTheFullAddress) {
  SoupLoopbackListener listener;
  std::vector<std::string> reported;
  const std::uint16_t port = free_port();
  const std::uint16_t ports[] = {port};
  auto started =
      listener.start(ports, "", [&](const std::string& url) { reported.push_back(url); });
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), port);

  std::string reply = http_get(port, "/callback?code=a%2Fb&state=xyz");
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(reply, HasSubstr("text/html"));
  // The blank line that ends the headers is part of the match, so the body is exactly this
  // sentence with nothing before it.
  EXPECT_THAT(reply, EndsWith("\r\n\r\nPlease return to the app."));
  // Rebuilt on 127.0.0.1 whatever Host the browser sent; the query stays encoded.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0],
            "http://127.0.0.1:" + std::to_string(port) + "/callback?code=a%2Fb&state=xyz");
}

TEST(LoopbackListener, OnlyTheRedirectWithAStateEndsTheWait) {
  SoupLoopbackListener listener;
  std::vector<std::string> reported;
  const std::uint16_t port = free_port();
  const std::uint16_t ports[] = {port};
  ASSERT_TRUE(
      listener.start(ports, "", [&](const std::string& url) { reported.push_back(url); }).ok());

  // What a browser or another local program may send first: a 404 each, nothing reported.
  for (const char* target : {"/", "/favicon.ico", "/callback", "/callback?code=1",
                             "/callback/?state=1", "/callbackx?state=1", "/other?state=1"}) {
    // The targets miss in different ways: a wrong path, the right path without a state, a trailing
    // slash, and a longer name that merely begins with /callback. Path and state must both match.
    EXPECT_THAT(http_get(port, target), StartsWith("HTTP/1.1 404")) << target;
  }
  EXPECT_TRUE(reported.empty());

  // The listener keeps waiting: the real redirect still arrives, with an error too.
  EXPECT_THAT(http_get(port, "/callback?error=access_denied&state=s1"), StartsWith("HTTP/1.1 200"));
  // Exactly one report, although eight requests reached the listener.
  EXPECT_THAT(reported, ::testing::ElementsAre("http://127.0.0.1:" + std::to_string(port) +
                                               "/callback?error=access_denied&state=s1"));
}

TEST(LoopbackListener, ListensOnTheFirstFreePortOfTheList) {
  BusyPort busy;
  // Chosen while `busy` holds its port, so the two ports can't be the same.
  const std::uint16_t free = free_port();
  const std::uint16_t ports[] = {busy.port, free};
  SoupLoopbackListener listener;
  auto started = listener.start(ports, "", nullptr);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), free);
}

TEST(LoopbackListener, ABusyPortIsAnErrorAndCancelFreesThePort) {
  BusyPort busy;
  const std::uint16_t only_busy[] = {busy.port};
  SoupLoopbackListener listener;
  auto refused = listener.start(only_busy, "", nullptr);
  ASSERT_FALSE(refused.ok());
  // The message names the port, so the caller can tell which one was taken.
  EXPECT_EQ(refused.error(), "port " + std::to_string(busy.port) + " is in use");

  const std::uint16_t port = free_port();
  const std::uint16_t ports[] = {port};
  // Separate lists for the two starts show which callback the redirect reached.
  std::vector<std::string> first, second;
  ASSERT_TRUE(
      listener.start(ports, "", [&](const std::string& url) { first.push_back(url); }).ok());
  // Started again on its own port (a sign-in left waiting): the new server takes the redirect.
  ASSERT_TRUE(
      listener.start(ports, "", [&](const std::string& url) { second.push_back(url); }).ok());
  EXPECT_THAT(http_get(port, "/callback?code=c&state=s2"), StartsWith("HTTP/1.1 200"));
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second.size(), 1u);
  listener.cancel(port);
  int fd = connect_to("127.0.0.1", port);
  EXPECT_EQ(fd, -1) << "nothing listens after cancel";
  if (fd >= 0) close(fd);
  // The same listener can take the port again right after cancel, even though it has just served a
  // connection there.
  EXPECT_TRUE(listener.start(ports, "", nullptr).ok());
  listener.cancel(4);  // never started: no error
}

TEST(LoopbackListener, IsNotReachableOnAnyOtherAddress) {
  SoupLoopbackListener listener;
  const std::uint16_t port = free_port();
  const std::uint16_t ports[] = {port};
  ASSERT_TRUE(listener.start(ports, "", nullptr).ok());
  // 127.0.0.2 reaches this machine too; a listener on all interfaces would answer it.
  int fd = connect_to("127.0.0.2", port);
  EXPECT_EQ(fd, -1);
  if (fd >= 0) close(fd);
}

TEST(PluginHost, OAuthStartEmitsTheRedirectAsAnEventAndCancelStops) {
  SoupLoopbackListener listener;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  LinuxPluginHost plugins(&listener, nullptr, [&](std::string_view event, const nlohmann::json& p) {
    emitted.emplace_back(std::string(event), p);
  });
  const std::uint16_t port = free_port();
  // The inner {port} builds a JSON array with one element, so the command receives {"config":
  // {"ports": [port]}}.
  auto answer = plugins.call_plugin("plugin:oauth|start", {{"config", {{"ports", {port}}}}});
  // Two checks in one: an empty optional means the host doesn't handle the command at all, while a
  // present answer may still hold an error.
  ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "absent");
  // A plugin's answer is JSON text, so the port comes back as its digits and an empty result, as
  // for cancel below, as "null".
  EXPECT_EQ(answer->value(), std::to_string(port));

  // The reply is not needed here; the request is made for the event it sets off, which is emitted
  // before http_get returns.
  http_get(port, "/callback?code=1&state=2");
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "oauth://url");
  // The payload is the bare address as a JSON string, not an object around it.
  EXPECT_EQ(emitted[0].second,
            "http://127.0.0.1:" + std::to_string(port) + "/callback?code=1&state=2");

  auto cancelled = plugins.call_plugin("plugin:oauth|cancel", {{"port", port}});
  ASSERT_TRUE(cancelled && cancelled->ok());
  EXPECT_EQ(cancelled->value(), "null");
  EXPECT_EQ(connect_to("127.0.0.1", port), -1);
}

TEST(PluginHost, AnAnswerOfAnotherStateIsToldItBelongsToNoWaitingSignIn) {
  SoupLoopbackListener listener;
  std::vector<std::string> emitted;
  LinuxPluginHost plugins(&listener, nullptr, [&](std::string_view, const nlohmann::json& p) {
    emitted.push_back(p.get<std::string>());
  });
  const std::uint16_t port = free_port();
  auto answer = plugins.call_plugin("plugin:oauth|start",
                                    {{"config", {{"ports", {port}}, {"state", "waiting"}}}});
  ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "absent");

  // An old tab's answer, and one without a state's value: the neutral text; the page, told of
  // them, passes them over. The waiting request's own answer still reads as before.
  const std::string no_sign_in(LoopbackListener::kNoSignInText);
  const std::string reply(LoopbackListener::kReplyText);
  // The second target does carry the state key, with an empty value. It therefore passes the check
  // that answers 404 for a missing state and is treated as an answer to some other sign-in.
  for (const char* target : {"/callback?code=1&state=older", "/callback?state="}) {
    const std::string response = http_get(port, target);
    EXPECT_THAT(response, StartsWith("HTTP/1.1 200")) << target;
    EXPECT_THAT(response, ::testing::EndsWith(no_sign_in)) << target;
  }
  EXPECT_THAT(http_get(port, "/callback?code=2&state=waiting"), ::testing::EndsWith(reply));
  // All three redirects are emitted, the two foreign ones included: the state given at the start
  // decides the text shown in the browser, not whether the event is sent.
  EXPECT_EQ(emitted.size(), 3u);

  // A state that isn't a string is refused rather than converted to one.
  auto wrong =
      plugins.call_plugin("plugin:oauth|start", {{"config", {{"ports", {port}}, {"state", 5}}}});
  ASSERT_TRUE(wrong.has_value());
  EXPECT_FALSE(wrong->ok());
}

TEST(PluginHost, ArgumentErrorsAndUnknownCommands) {
  SoupLoopbackListener listener;
  LinuxPluginHost plugins(&listener, nullptr, nullptr);
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  };
  // The messages keep the argument, the command and the type apart. 70000 is a number but exceeds
  // 65535, the largest u16, so it fails like the string "8734" does, with "number" in place of
  // "string". Arguments given as an array count as lacking the key.
  const Case cases[] = {
      {"plugin:oauth|start", nlohmann::json::object(),
       "invalid args `config` for command `start`: command start missing required key config"},
      {"plugin:oauth|cancel",
       {{"port", "8734"}},
       "invalid args `port` for command `cancel`: invalid type: string, expected u16"},
      {"plugin:oauth|cancel",
       {{"port", 70000}},
       "invalid args `port` for command `cancel`: invalid type: number, expected u16"},
      {"plugin:event|listen", nlohmann::json::array(),
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|unlisten",
       {{"event", "x"}},
       "invalid args `eventId` for command `unlisten`: command unlisten missing required key "
       "eventId"},
  };
  for (const Case& c : cases) {
    auto answer = plugins.call_plugin(c.command, c.args);
    // Bad arguments still produce an answer: the command was recognised, and the caller gets the
    // error. An empty optional is kept for commands the host leaves to others, as checked after
    // the loop.
    ASSERT_TRUE(answer.has_value()) << c.command;
    EXPECT_FALSE(answer->ok()) << c.command;
    EXPECT_EQ(answer->error(), c.error);
    EXPECT_EQ(answer->code(), ErrorCode::argument) << c.command;
  }
  // No opener registered, and commands this host does not offer: not answered here.
  EXPECT_FALSE(plugins.call_plugin("plugin:opener|open_url", {{"url", "https://x"}}).has_value());
  EXPECT_FALSE(plugins.call_plugin("plugin:window|title", nlohmann::json::object()).has_value());
}

TEST(PluginHost, EveryListenGetsItsOwnEventId) {
  // Listening and unlistening work with no listener, opener or emit callback behind the host.
  LinuxPluginHost plugins(nullptr, nullptr, nullptr);
  nlohmann::json args = {{"event", "oauth://url"}, {"target", {{"kind", "Any"}}}, {"handler", 1}};
  auto first = plugins.call_plugin("plugin:event|listen", args);
  auto second = plugins.call_plugin("plugin:event|listen", args);
  ASSERT_TRUE(first && first->ok() && second && second->ok());
  // The arguments were identical, so the id can't be derived from the event name or the handler;
  // with a shared id, ending one subscription could not be told from ending the other.
  EXPECT_NE(first->value(), second->value());
  // The id arrives as JSON text and is parsed first, so it goes back with the JSON type it was
  // given out with.
  auto gone = plugins.call_plugin(
      "plugin:event|unlisten",
      {{"event", "oauth://url"}, {"eventId", nlohmann::json::parse(first->value())}});
  ASSERT_TRUE(gone && gone->ok());
  EXPECT_EQ(gone->value(), "null");
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
