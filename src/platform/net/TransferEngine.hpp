#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/CurlHandles.hpp"
#include "platform/net/Transfer.hpp"
#include "platform/net/TransferThreadActivity.hpp"

namespace nb {

// One libcurl multi handle driven by one thread: every transfer of a session runs here, so
// connections to a host are reused. Transfers are handed in and cancelled from any thread
// through a small inbox that wakes the thread; results leave through the transfers' own
// continuations and streams, which post to the main executor.
class TransferEngine {
 public:
  // The thread-safe way in. It outlives the engine where a stream or await still holds it;
  // once the engine has stopped, added transfers fail at once as cancelled.
  class Inbox {
   public:
    void add(std::shared_ptr<Transfer> transfer);
    void cancel(std::uint64_t transferId);

   private:
    friend class TransferEngine;
    struct Command {
      std::shared_ptr<Transfer> add;  // null for a cancel
      std::uint64_t cancelId = 0;
    };

    std::mutex mutex_;
    CURLM* multi_ = nullptr;  // null once the engine has stopped
    bool stopping_ = false;
    std::deque<Command> commands_;
  };

  TransferEngine();
  // Stops the thread; transfers still running fail as cancelled.
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

  // What the transfer thread is doing; any thread.
  TransferThreadActivity activity() const;

 private:
  void run();
  void start(const std::shared_ptr<Transfer>& transfer);
  void stop(std::uint64_t transferId, const URLError& error);
  void collectFinished();
  void enforceIdleTimeouts();
  int pollTimeoutMs();

  CurlMulti multi_;
  std::shared_ptr<Inbox> inbox_;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> active_;  // transfer thread only
  std::atomic<std::uint64_t> wakeups_{0};
  std::atomic<bool> waitingForCommand_{false};
  std::thread thread_;
};

}  // namespace nb
