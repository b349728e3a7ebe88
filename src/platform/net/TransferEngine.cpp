/*
 * Runs every transfer of the engine on one libcurl multi handle from a single thread started by
 * the constructor. Other threads push add and cancel commands into the shared Inbox under its
 * mutex and wake that thread with curl_multi_wakeup. Each pass of run() drains the commands, lets
 * libcurl perform, hands finished transfers to complete() or fail(), stops those past their idle
 * deadline, then polls for the shortest time anything is due. active_ owns the running transfers
 * and only the transfer thread touches it. The destructor sets stopping_, and run() then fails
 * every queued and running transfer as cancelled.
 */
#include "platform/net/TransferEngine.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/net/CurlErrors.hpp"

namespace nb {

namespace {

// While transfers run, the longest the thread waits without news: libcurl's own timers and the
// idle deadlines usually wake it sooner.
constexpr int kMaxPollMs = 1000;
// With no transfer nothing is due: the thread waits until a command wakes it
// (curl_multi_wakeup). libcurl takes no "forever", so this is the longest wait it takes.
constexpr int kWaitForCommandMs = std::numeric_limits<int>::max();

}  // namespace

void TransferEngine::Inbox::add(std::shared_ptr<Transfer> transfer) {
  {
    // fail() sits outside the lock because failing a transfer may post to this inbox again and
    // take mutex_ a second time.
    std::lock_guard lock(mutex_);
    if (multi_ && !stopping_) {
      commands_.push_back(Command{std::move(transfer), 0});
      curl_multi_wakeup(multi_);
      return;
    }
  }
  transfer->fail(URLError(URLError::cancelled));
}

void TransferEngine::Inbox::cancel(std::uint64_t transferId) {
  std::lock_guard lock(mutex_);
  // Once the engine is stopping there is nothing left to stop, so the cancel is dropped.
  if (!multi_ || stopping_) return;
  commands_.push_back(Command{nullptr, transferId});
  curl_multi_wakeup(multi_);
}

TransferEngine::TransferEngine() : inbox_(std::make_shared<Inbox>()) {
  ensureCurlGlobalInit();
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::runtime_error("could not create a libcurl multi handle");
  // The inbox keeps the raw handle only so that add() and cancel() can wake the poll; run() clears
  // it under the lock before the engine goes away.
  inbox_->multi_ = multi_.get();
  thread_ = std::thread([this] {
    // Named, so that the transfer threads can be told apart in top, perf or /proc.
    pthread_setname_np(pthread_self(), "nb-transfer");
    run();
  });
}

TransferEngine::~TransferEngine() {
  {
    // Setting stopping_ under the lock means every later add() or cancel() sees it; the wakeup
    // breaks a poll that may be waiting for up to kWaitForCommandMs.
    std::lock_guard lock(inbox_->mutex_);
    inbox_->stopping_ = true;
    curl_multi_wakeup(multi_.get());
  }
  thread_.join();
}

void TransferEngine::start(const std::shared_ptr<Transfer>& transfer) {
  // requestCancel() may have been called before the add command was handled; such a transfer fails
  // without ever reaching libcurl.
  if (transfer->cancelRequested()) {
    transfer->fail(URLError(URLError::cancelled));
    return;
  }
  try {
    // The proxy must be set before the handle joins the multi handle, because libcurl starts the
    // transfer from there.
    transfer->useDesktopProxy();
  } catch (const URLError& e) {
    transfer->fail(e);
    return;
  }
  CURLMcode rc = curl_multi_add_handle(multi_.get(), transfer->easy());
  if (rc != CURLM_OK) {
    transfer->fail(URLError(URLError::unknown, curl_multi_strerror(rc)));
    return;
  }
  // active_ now owns the transfer until stop() or collectFinished() takes it out.
  transfer->started();
  active_[transfer->id()] = transfer;
}

void TransferEngine::stop(std::uint64_t transferId, const URLError& error) {
  auto it = active_.find(transferId);
  if (it == active_.end()) return;  // already finished
  // Moved out before erase() so that the transfer lives through fail().
  std::shared_ptr<Transfer> transfer = std::move(it->second);
  active_.erase(it);
  // Removing an unfinished transfer closes its connection, so the server sees it go.
  curl_multi_remove_handle(multi_.get(), transfer->easy());
  transfer->fail(error);
}

void TransferEngine::collectFinished() {
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode result = msg->data.result;
    void* priv = nullptr;
    // The private pointer is read as the handle's Transfer, and its id finds the owning entry.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
    auto it = active_.find(static_cast<Transfer*>(priv)->id());
    if (it == active_.end()) continue;
    std::shared_ptr<Transfer> transfer = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_.get(), easy);
    if (result == CURLE_OK) {
      transfer->complete();
    } else {
      // failure() reports the limit the transfer refused over libcurl's own code.
      transfer->fail(transfer->failure(result));
    }
  }
}

void TransferEngine::enforceIdleTimeouts() {
  const auto now = Transfer::Clock::now();
  // Ids are collected first because stop() erases from active_ while the loop walks it.
  std::vector<std::uint64_t> expired;
  for (const auto& [id, transfer] : active_) {
    auto deadline = transfer->idleDeadline();
    if (deadline && now >= *deadline) expired.push_back(id);
  }
  for (auto id : expired) stop(id, URLError(URLError::timedOut));
}

TransferThreadActivity TransferEngine::activity() const {
  return TransferThreadActivity{wakeups_.load(std::memory_order_acquire),
                                waitingForCommand_.load(std::memory_order_acquire)};
}

// For example, libcurl asks for 300 ms and a deadline is 120.4 ms away: ceil gives 121, so the
// result is 121. A deadline already past gives 0, and libcurl's -1 gives kMaxPollMs.
int TransferEngine::pollTimeoutMs() {
  if (active_.empty()) return kWaitForCommandMs;
  long curlMs = -1;
  curl_multi_timeout(multi_.get(), &curlMs);
  long ms = (curlMs < 0) ? kMaxPollMs : std::min<long>(curlMs, kMaxPollMs);
  const auto now = Transfer::Clock::now();
  for (const auto& [id, transfer] : active_) {
    if (auto deadline = transfer->idleDeadline()) {
      // Rounding up makes the thread wake at or after the deadline, never a moment before, which
      // would cost an empty pass.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      ms = std::min<long>(ms, std::max<long>(left, 0));
    }
  }
  return static_cast<int>(ms);
}

void TransferEngine::run() {
  for (;;) {
    std::deque<Inbox::Command> commands;
    bool stopping = false;
    {
      std::lock_guard lock(inbox_->mutex_);
      // The lock is held only for the swap, so callers of add() and cancel() barely wait.
      commands.swap(inbox_->commands_);
      stopping = inbox_->stopping_;
      if (stopping) inbox_->multi_ = nullptr;
    }
    // Work on the transfers outside the inbox lock: failing one may end a line stream, whose
    // termination handler posts to the inbox.
    for (auto& command : commands) {
      if (command.add) {
        // Additions that arrive together with the stop are failed, not started.
        if (stopping) {
          command.add->fail(URLError(URLError::cancelled));
        } else {
          start(command.add);
        }
      } else {
        stop(command.cancelId, URLError(URLError::cancelled));
      }
    }
    if (stopping) break;

    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    collectFinished();
    enforceIdleTimeouts();
    const int timeoutMs = pollTimeoutMs();
    // True only while the thread waits with no transfer running.
    waitingForCommand_.store(timeoutMs == kWaitForCommandMs, std::memory_order_release);
    curl_multi_poll(multi_.get(), nullptr, 0, timeoutMs, nullptr);
    waitingForCommand_.store(false, std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_acq_rel);
  }

  // Ids are copied first because stop() erases entries from active_.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, transfer] : active_) ids.push_back(id);
  for (auto id : ids) stop(id, URLError(URLError::cancelled));
}

}  // namespace nb
