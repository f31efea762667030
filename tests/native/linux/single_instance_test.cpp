// One running instance on a real socket: hand-over, privacy and stale locks.
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <optional>
#include <thread>

#include "fakes/temp_dir.h"
#include "linux/main_context.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::spin_until;
using quorvane::testing::TempDir;
using ::testing::ElementsAre;

TEST(LaunchMessage, KeepsEveryArgumentIntact) {
  const Launch cases[] = {
      {{"/usr/bin/quorvane"}, "/home/u"},
      {{"/usr/bin/quorvane", "--hidden"}, "/"},
      {{"/opt/My App/quorvane", "", "two words", "ä€"}, "/tmp/with space"},
      {{}, ""},
  };
  for (const Launch& launch : cases) {
    Launch decoded = decode_launch(encode_launch(launch));
    EXPECT_EQ(decoded.args, launch.args);
    EXPECT_EQ(decoded.cwd, launch.cwd);
  }
}

// Runs a later launch on its own thread while this thread runs the primary's main context.
SingleInstance::Role launch_again(const std::filesystem::path& dir, const Launch& launch,
                                  const std::filesystem::path& fallback = {}) {
  // Only the flag is polled across the threads; the role is read after the join.
  SingleInstance::Role role{};
  std::atomic<bool> claimed{false};
  std::thread second([&] {
    SocketSingleInstance guard(dir, ::flock, fallback);
    role = guard.claim(launch, nullptr);
    claimed.store(true);
  });
  spin_until([&] { return claimed.load(); });
  second.join();
  return role;
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheRunningInstance) {
  TempDir dir;
  std::vector<Launch> received;
  SocketSingleInstance primary(dir.path() / "com.quorvane.desktop");
  ASSERT_EQ(primary.claim({{"quorvane"}, "/"}, [&](Launch l) { received.push_back(l); }),
            SingleInstance::Role::kPrimary);

  EXPECT_EQ(launch_again(dir.path() / "com.quorvane.desktop",
                         {{"/usr/bin/quorvane", "--hidden"}, "/home/user"}),
            SingleInstance::Role::kHandedOver);
  // The second launch returns only after the running instance has taken the launch.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_THAT(received[0].args, ElementsAre("/usr/bin/quorvane", "--hidden"));
  EXPECT_EQ(received[0].cwd, "/home/user");

  EXPECT_EQ(launch_again(dir.path() / "com.quorvane.desktop", {{"quorvane", "x"}, "/"}),
            SingleInstance::Role::kHandedOver);
  EXPECT_TRUE(spin_until([&] { return received.size() == 2; }));
}

TEST(SingleInstance, TheFolderIsPrivateToTheUser) {
  TempDir dir;
  SocketSingleInstance primary(dir.path() / "com.quorvane.desktop");
  primary.claim({{"quorvane"}, "/"}, nullptr);
  struct stat info {};
  ASSERT_EQ(stat((dir.path() / "com.quorvane.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A lock that cannot be taken for any reason but another holder (a file system without locks,
// say) must not send the launch to wait for an instance that is not there.
TEST(SingleInstance, ALockErrorOtherThanAnotherHolderStartsThisLaunch) {
  TempDir dir;
  SocketSingleInstance unlockable(dir.path() / "com.quorvane.desktop", [](int, int) {
    errno = ENOLCK;
    return -1;
  });
  EXPECT_EQ(unlockable.claim({{"quorvane"}, "/"}, nullptr), SingleInstance::Role::kPrimary);

  // A lock interrupted by a signal is tried again.
  static int interruptions = 0;
  SocketSingleInstance interrupted(dir.path() / "third", [](int fd, int operation) {
    if (interruptions++ == 0) {
      errno = EINTR;
      return -1;
    }
    return ::flock(fd, operation);
  });
  EXPECT_EQ(interrupted.claim({{"quorvane"}, "/"}, nullptr), SingleInstance::Role::kPrimary);
  EXPECT_EQ(interruptions, 2);
}

TEST(SingleInstance, AnInstanceThatDiedLeavesNoStaleLock) {
  TempDir dir;
  const auto folder = dir.path() / "com.quorvane.desktop";
  pid_t child = fork();
  if (child == 0) {
    SocketSingleInstance crashed(folder);
    bool primary = crashed.claim({{"quorvane"}, "/"}, nullptr) == SingleInstance::Role::kPrimary;
    _exit(primary ? 0 : 1);  // no clean-up: the lock file and the socket file stay behind
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock"));

  std::vector<Launch> received;
  SocketSingleInstance next(folder);
  EXPECT_EQ(next.claim({{"quorvane"}, "/"}, [&](Launch l) { received.push_back(l); }),
            SingleInstance::Role::kPrimary);
  // And it really listens on the socket the dead one left.
  EXPECT_EQ(launch_again(folder, {{"quorvane"}, "/"}), SingleInstance::Role::kHandedOver);
  EXPECT_EQ(received.size(), 1u);
}

TEST(SingleInstance, AFolderAnotherUserMadeFirstIsNotTrustedWithTheLaunch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  TempDir dir;
  const auto folder = dir.path() / "com.quorvane.desktop";
  // Another user made the folder first, with its own lock and socket for the launch to go to.
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  chmod(folder.c_str(), 0777);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  SocketSingleInstance launch(folder);
  EXPECT_EQ(launch.claim({{"quorvane", "--secret"}, "/home/me"}, nullptr),
            SingleInstance::Role::kPrimary);
  // This launch wrote nothing into it: no lock, no socket.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(SingleInstance, WithTheFolderOfAnotherUserEveryLaunchMeetsInTheFallbackFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  TempDir dir;
  const auto folder = dir.path() / "runtime" / "com.quorvane.desktop";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  const auto fallback = dir.path() / "data" / "com.quorvane.desktop" / "instance";
  std::vector<Launch> received;
  SocketSingleInstance primary(folder, ::flock, fallback);
  ASSERT_EQ(primary.claim({{"quorvane"}, "/"}, [&](Launch l) { received.push_back(l); }),
            SingleInstance::Role::kPrimary);
  EXPECT_EQ(launch_again(folder, {{"quorvane", "--hidden"}, "/home/me"}, fallback),
            SingleInstance::Role::kHandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_THAT(received[0].args, ElementsAre("quorvane", "--hidden"));
  // Nothing went into the stranger's folder; the fallback is this user's alone.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  struct stat info {};
  ASSERT_EQ(stat(fallback.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
}

TEST(SingleInstance, AListenerOfAnotherUserIsNotHandedTheLaunch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir dir;
  const auto folder = dir.path() / "com.quorvane.desktop";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  int done[2];
  int told[2];
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(told), 0);
  pid_t child = fork();
  if (child == 0) {
    // Holds the lock and binds the socket in this user's folder, then listens as another user.
    const int lock = open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) _exit(2);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder / "instance.sock").c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 8) != 0) _exit(4);
    const char ready = 'r';
    if (write(told[1], &ready, 1) != 1) _exit(5);
    char ignored = 0;
    if (read(done[0], &ignored, 1) != 1) _exit(6);
    // Whatever reached the socket: a connection that sent even one byte fails the test.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    for (int conn; (conn = accept(fd, nullptr, nullptr)) >= 0;) {
      char byte = 0;
      if (recv(conn, &byte, 1, 0) > 0) _exit(1);
      close(conn);
    }
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(told[0], &ready, 1), 1);
  SocketSingleInstance launch(folder);
  EXPECT_EQ(launch.claim({{"quorvane", "--secret"}, "/home/me"}, nullptr),
            SingleInstance::Role::kPrimary);
  const char finish = 'f';
  ASSERT_EQ(write(done[1], &finish, 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger received the launch (or failed to set up)";
  for (int fd : {done[0], done[1], told[0], told[1]}) close(fd);
}

TEST(SingleInstance, ALaunchOfAnotherUserIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  TempDir dir;
  const auto folder = dir.path() / "com.quorvane.desktop";
  std::vector<Launch> received;
  SocketSingleInstance primary(folder);
  ASSERT_EQ(primary.claim({{"quorvane"}, "/"}, [&](Launch l) { received.push_back(l); }),
            SingleInstance::Role::kPrimary);
  chmod(dir.path().c_str(), 0755);
  chmod(folder.c_str(), 0755);
  chmod((folder / "instance.sock").c_str(), 0777);
  chmod((folder / "instance.lock").c_str(), 0666);

  pid_t child = fork();
  if (child == 0) {
    if (setuid(65534) != 0) _exit(2);
    SocketSingleInstance stranger(folder);
    // The lock is held, so it connects to the socket like any later launch.
    _exit(stranger.claim({{"quorvane", "--evil"}, "/"}, nullptr) ==
                  SingleInstance::Role::kHandedOver
              ? 0
              : 1);
  }
  int status = -1;
  spin_until([&] { return waitpid(child, &status, WNOHANG) == child; });
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
