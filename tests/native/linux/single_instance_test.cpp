// One running instance on a real socket: hand-over, privacy and stale locks.
#include "platform/linux/single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
SingleInstance::Role launch_again(const std::filesystem::path& dir, const Launch& launch) {
  // Only the flag is polled across the threads; the role is read after the join.
  SingleInstance::Role role{};
  std::atomic<bool> claimed{false};
  std::thread second([&] {
    SocketSingleInstance guard(dir);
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
