#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace nb::test {

// A peer on the session bus served by a thread of its own (a main context and loop of its
// own): it answers even while the test's thread is blocked in a call to it. Its objects are
// registered by `setUp`, which runs on that thread with the peer's own connection; then the
// peer asks for `name` (taken only when no one else has it). Both are done when the
// constructor returns. Destroying the peer stops the thread and closes its connection.
class BusThread {
 public:
  BusThread(std::function<void(GDBusConnection*)> setUp, std::string name);
  ~BusThread();
  BusThread(const BusThread&) = delete;
  BusThread& operator=(const BusThread&) = delete;

  GDBusConnection* connection() const { return connection_; }

 private:
  void run(const std::function<void(GDBusConnection*)>& setUp, const std::string& name);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace nb::test
