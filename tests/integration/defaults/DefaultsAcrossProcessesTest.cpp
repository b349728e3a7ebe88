// Two processes writing and reading one suite at the same time. The test binary starts itself
// again as the second process, running only the helper test below.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DefaultsSuite.hpp"
#include "support/TempDir.hpp"

extern char** environ;

namespace nb {
namespace {

constexpr int kKeysPerProcess = 200;
constexpr int kStepTimeoutMs = 60'000;  // generous for sanitizer builds; a hang still ends
constexpr const char* kChildFdsEnv = "NB_DEFAULTS_CHILD_FDS";
constexpr const char* kChildDataHomeEnv = "NB_DEFAULTS_CHILD_DATA_HOME";
constexpr const char* kChildCaseEnv = "NB_DEFAULTS_CHILD_CASE";
constexpr const char* kUnreadableSuiteName = "two.process.unreadable";

// Waits for one byte on fd. Gives the byte, or -1 on timeout, error or end of file.
int readByte(int fd, int timeoutMs = kStepTimeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return -1;
  unsigned char c = 0;
  if (::read(fd, &c, 1) != 1) return -1;
  return c;
}

bool writeByte(int fd, char c) {
  return ::write(fd, &c, 1) == 1;
}

void writeKeys(DefaultsSuite& suite, const std::string& prefix) {
  for (int i = 0; i < kKeysPerProcess; ++i) {
    suite.set(prefix + std::to_string(i), std::int64_t{i});
    // Both processes also keep overwriting one shared key.
    suite.set("both", std::string(prefix + std::to_string(i)));
  }
}

void expectAllKeys(const DefaultsSuite& suite) {
  int missing = 0;
  for (const char* prefix : {"parent.", "child."}) {
    for (int i = 0; i < kKeysPerProcess; ++i) {
      if (suite.integer(prefix + std::to_string(i)) != i ||
          !suite.object(prefix + std::to_string(i))) {
        ++missing;
      }
    }
  }
  EXPECT_EQ(missing, 0);
  // The shared key holds one whole value written by either side.
  auto both = suite.string("both");
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(both->rfind("parent.", 0) == 0 || both->rfind("child.", 0) == 0) << *both;
}

// One way two processes meet on one suite, as the application and its widgets do: each opens
// it while the other does, writes while the other writes, and then finds the other's work.
// The test below runs the parent's steps; the child (this binary again, running only
// DefaultsChildProcess.DISABLED_Run) runs the child's, in step with it over two pipes:
//   parent: prepare, start the child, 'g'   both: open the suite, write
//   child: 'd'   parent: find the child's work, 'v'   child: find the parent's work
//   parent: what is left in the data folder
struct TwoProcessCase {
  const char* name;
  const char* suite;
  // Before either process opens the suite; given the suite's file.
  std::function<void(const std::string& database)> prepare;
  std::function<void(DefaultsSuite&)> parentWrites;
  std::function<void(DefaultsSuite&)> childWrites;
  // The parent may write more here for the child to find.
  std::function<void(DefaultsSuite&)> parentFinds;
  std::function<void(DefaultsSuite&)> childFinds;
  std::function<void(const std::string& database)> leftBehind;
};

const TwoProcessCase kTwoProcessCases[] = {
    {
        "TwoWritersLoseNothingAndSeeEachOther",
        "two.process.suite",
        [](const std::string&) {},
        [](DefaultsSuite& suite) {
          writeKeys(suite, "parent.");
          suite.set("parent.removed", true);
          suite.remove("parent.removed");
        },
        [](DefaultsSuite& suite) {
          writeKeys(suite, "child.");
          suite.set("child.handoff", std::string("from the child"));
        },
        [](DefaultsSuite& suite) {
          expectAllKeys(suite);
          EXPECT_EQ(suite.string("child.handoff"), "from the child");
          suite.set("parent.handoff", std::string("from the parent"));
        },
        [](DefaultsSuite& suite) {
          // Same connection as during the writes: the parent's values must show without
          // reopening.
          expectAllKeys(suite);
          EXPECT_EQ(suite.string("parent.handoff"), "from the parent");
          EXPECT_FALSE(suite.object("parent.removed").has_value());
        },
        [](const std::string&) {},
    },
    {
        // When the suite's file cannot be read, both end up on the same new suite, however
        // their openings meet, and the unreadable file is kept once.
        "AnUnreadableFileGivesBothProcessesOneNewSuite",
        kUnreadableSuiteName,
        [](const std::string& database) {
          {
            auto suite = DefaultsSuite::open(kUnreadableSuiteName);
            ASSERT_NE(suite, nullptr);
            suite->set("before", std::string("saved"));
          }
          std::fstream f(database, std::ios::in | std::ios::out | std::ios::binary);
          f.write(std::string(100, 'x').data(), 100);
        },
        [](DefaultsSuite& suite) {
          EXPECT_FALSE(suite.object("before"));
          EXPECT_TRUE(suite.set("parent.key", std::string("p")));
        },
        [](DefaultsSuite& suite) {
          EXPECT_FALSE(suite.object("before"));
          EXPECT_TRUE(suite.set("child.key", std::string("c")));
        },
        [](DefaultsSuite& suite) { EXPECT_EQ(suite.string("child.key"), "c"); },
        [](DefaultsSuite& suite) { EXPECT_EQ(suite.string("parent.key"), "p"); },
        [](const std::string& database) {
          int aside = 0;
          const std::filesystem::path folder = std::filesystem::path(database).parent_path();
          for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (name.find(".unreadable-") != std::string::npos &&
                name.find("-wal") == std::string::npos) {
              ++aside;
            }
          }
          EXPECT_EQ(aside, 1);
        },
    },
};

const TwoProcessCase* twoProcessCaseNamed(const std::string& name) {
  for (const TwoProcessCase& c : kTwoProcessCases) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The second process. Only runs when started by the test below.
TEST(DefaultsChildProcess, DISABLED_Run) {
  const char* fds = std::getenv(kChildFdsEnv);
  const char* home = std::getenv(kChildDataHomeEnv);
  const char* name = std::getenv(kChildCaseEnv);
  if (fds == nullptr || home == nullptr || name == nullptr) {
    GTEST_SKIP() << "started only by DefaultsAcrossProcesses";
  }
  const TwoProcessCase* c = twoProcessCaseNamed(name);
  ASSERT_NE(c, nullptr) << name;
  int in = -1, out = -1;
  ASSERT_EQ(std::sscanf(fds, "%d,%d", &in, &out), 2);
  setenv("XDG_DATA_HOME", home, 1);  // the test main gave this process its own folders

  ASSERT_EQ(readByte(in), 'g');
  auto suite = DefaultsSuite::open(c->suite);  // opened while the parent opens it too
  ASSERT_NE(suite, nullptr);
  c->childWrites(*suite);
  ASSERT_TRUE(writeByte(out, 'd'));
  ASSERT_EQ(readByte(in), 'v');
  c->childFinds(*suite);
}

class Child {
 public:
  Child(const std::string& dataHome, const std::string& caseName) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    // Our own ends must not leak into the child, or it would never see end of file.
    ::fcntl(toChild[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(fromChild[0], F_SETFD, FD_CLOEXEC);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildFdsEnv) + "=" + std::to_string(toChild[0]) + "," +
                  std::to_string(fromChild[1]));
    env.push_back(std::string(kChildDataHomeEnv) + "=" + dataHome);
    env.push_back(std::string(kChildCaseEnv) + "=" + caseName);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=DefaultsChildProcess.DISABLED_Run";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    if (::posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
    ::close(toChild[0]);
    ::close(fromChild[1]);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool send(char c) { return writeByte(toChild_, c); }
  int receive() { return readByte(fromChild_); }

  // Waits for the child to end (its pipe closes when it exits) and gives its exit status,
  // or -1 when it does not end in time (it is then killed).
  int wait() {
    if (readByte(fromChild_) != -1) return -1;  // nothing more is expected before exit
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // The pipe closed, so the child is exiting; give the kernel a moment to reap it.
      pollfd none{};
      ::poll(&none, 0, 50);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

class DefaultsAcrossProcesses : public testing::TestWithParam<TwoProcessCase> {};

TEST_P(DefaultsAcrossProcesses, BothProcessesMeetOnOneSuite) {
  const TwoProcessCase& c = GetParam();
  test::TempDir dataHome("nb-two-process");
  const std::string previousDataHome =
      std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
  struct Restore {
    std::string value;
    ~Restore() { setenv("XDG_DATA_HOME", value.c_str(), 1); }
  } restore{previousDataHome};
  const std::optional<std::string> database = DefaultsSuite::databasePath(c.suite);
  ASSERT_TRUE(database);
  ASSERT_NO_FATAL_FAILURE(c.prepare(*database));

  Child child(dataHome.path().string(), c.name);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.send('g'));
  auto suite = DefaultsSuite::open(c.suite);
  ASSERT_NE(suite, nullptr);
  c.parentWrites(*suite);
  ASSERT_EQ(child.receive(), 'd');
  c.parentFinds(*suite);
  ASSERT_TRUE(child.send('v'));
  EXPECT_EQ(child.wait(), 0) << "the child process reported failures (see its output above)";
  c.leftBehind(*database);
}

INSTANTIATE_TEST_SUITE_P(TwoProcesses, DefaultsAcrossProcesses, testing::ValuesIn(kTwoProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
