#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

using Payload = WorkspaceStore::Payload;

const char* const kSuite = "nb.test.workspaces.killed";

// A large document: many workspaces of many tabs, so that one write spans many database pages.
// `variant` changes every title, so the two payloads differ throughout.
Payload largePayload(char variant) {
  Payload p{1, "wks_default", {}};
  for (int w = 0; w < 20; ++w) {
    WorkspaceStore::Workspace ws{w == 0 ? "wks_default" : "wks_" + std::to_string(w),
                                 std::string("Workspace ") + variant,
                                 Date(1741100966),
                                 Date(1741100966 + w),
                                 {},
                                 std::nullopt};
    for (int t = 0; t < 40; ++t) {
      const std::string id = "tab_" + std::to_string(w) + "_" + std::to_string(t);
      ws.tabs.push_back(WorkspaceStore::Tab{
          id, std::string(60, variant) + " " + id,
          *URL::parse("https://nimbaro.app/stock/T" + std::to_string(t) + "?v=" + variant),
          std::string("T") + variant, t % 2 == 0});
    }
    ws.activeTabId = ws.tabs.front().id;
    p.workspaces.push_back(std::move(ws));
  }
  return p;
}

// Saves the two payloads in turn until it is killed. Runs in a forked child, which opens its
// own connection to the suite, tells the parent through `ready` that the saving starts, and
// never returns into the test framework.
[[noreturn]] void saveForever(const Payload& a, const Payload& b, int ready) {
  auto suite = DefaultsSuite::open(kSuite);
  if (!suite) _exit(3);
  const char go = 'g';
  if (write(ready, &go, 1) != 1) _exit(4);
  close(ready);
  for (;;) {
    WorkspaceStore::save(a, *suite);
    WorkspaceStore::save(b, *suite);
  }
}

// Kills and reaps the child when the test leaves early, so that no saver outlives it.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ > 0) killAndWait();
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  // The wait status of the killed child.
  int killAndWait() {
    int status = 0;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

TEST(WorkspaceSaveKillTest, KilledSaverLeavesTheOldOrTheNewDocument) {
  const Payload a = largePayload('a');
  const Payload b = largePayload('b');
  int saveMs = 1;
  {
    auto suite = DefaultsSuite::open(kSuite);
    ASSERT_TRUE(suite);
    WorkspaceStore::save(a, *suite);
    ASSERT_GT(suite->data(std::string(WorkspaceStore::defaultsKey))->size(), 100'000u);
    // How long one save takes in this build (sanitizers slow it down a lot), so that the kills
    // below are spread over a few saves of the child.
    const auto start = std::chrono::steady_clock::now();
    WorkspaceStore::save(b, *suite);
    WorkspaceStore::save(a, *suite);
    saveMs = std::max<int>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                      .count() /
                                  2);
  }  // the parent holds no connection across fork()

  std::mt19937 random(20250304);
  std::uniform_int_distribution<int> delayMs(1, 4 * saveMs);
  int killedAfterA = 0;
  int killedAfterB = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 12 && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      close(pipeFds[0]);
      saveForever(a, b, pipeFds[1]);
    }
    ChildGuard guard(child);
    close(pipeFds[1]);
    char go = 0;
    const ssize_t got = read(pipeFds[0], &go, 1);
    close(pipeFds[0]);

    // Real time is the point here: the kill has to land somewhere inside the child's writes.
    if (got == 1) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    const int status = guard.killAndWait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own with " << status;

    LogCapture log;
    auto suite = DefaultsSuite::open(kSuite);
    ASSERT_TRUE(suite);
    const Payload loaded = WorkspaceStore::load(*suite);
    EXPECT_EQ(log.countContaining("WorkspaceStore decode failed"), 0u);
    EXPECT_TRUE(loaded == a || loaded == b)
        << "neither document: " << loaded.workspaces.size() << " workspaces";
    (loaded == b ? killedAfterB : killedAfterA)++;
  }
  RecordProperty("killedAfterA", killedAfterA);
  RecordProperty("killedAfterB", killedAfterB);
}

}  // namespace
}  // namespace nb
