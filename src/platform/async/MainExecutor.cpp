#include "platform/async/MainExecutor.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

namespace nb {

namespace {

using Job = std::function<void()>;

struct SourceUnref {
  void operator()(GSource* s) const { g_source_unref(s); }
};
using SourcePtr = std::unique_ptr<GSource, SourceUnref>;

// A posted job and whether its executor still exists: the default context outlives any one
// executor, and work left queued by one that is gone must not run.
struct PostedJob {
  std::shared_ptr<std::atomic<bool>> alive;
  Job job;
};

void destroyPosted(gpointer data) {
  std::unique_ptr<PostedJob> owned(static_cast<PostedJob*>(data));
}

// Runs a job from a GLib callback. An exception must not unwind through GLib's C frames, so
// one that escapes a job is reported and dropped there.
void runGuarded(Job job) {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nb: uncaught exception in a main-loop job: %s\n", e.what());
  } catch (...) {
    std::fputs("nb: uncaught exception in a main-loop job\n", stderr);
  }
}

gboolean runPosted(gpointer data) {
  PostedJob& posted = *static_cast<PostedJob*>(data);
  if (posted.alive->load(std::memory_order_acquire) && posted.job) {
    runGuarded(std::exchange(posted.job, nullptr));
  }
  return G_SOURCE_REMOVE;
}

// Rounds up, so a timer never fires before its delay has passed.
guint delayInMilliseconds(Duration delay) {
  if (delay <= Duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  return ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(ms);
}

}  // namespace

struct MainExecutor::Impl {
  struct Timer {
    Impl* owner;
    TimerId id;
    Job job;
  };

  GMainContext* context = g_main_context_default();
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex;  // posts arrive from any thread; timers stay on the main thread
  TimerId nextTimer = 1;
  std::map<TimerId, SourcePtr> timers;

  static void destroyTimer(gpointer data) {
    std::unique_ptr<Timer> owned(static_cast<Timer*>(data));
  }

  static gboolean fireTimer(gpointer data) {
    auto& timer = *static_cast<Timer*>(data);
    Job job = std::move(timer.job);
    timer.owner->forget(timer.id);  // a fired timer is unknown to cancelTimer
    if (job) runGuarded(std::move(job));
    return G_SOURCE_REMOVE;
  }

  void forget(TimerId id) {
    SourcePtr source;  // released outside the lock
    std::lock_guard lock(mutex);
    auto it = timers.find(id);
    if (it == timers.end()) return;
    source = std::move(it->second);
    timers.erase(it);
  }
};

MainExecutor::MainExecutor() : impl_(std::make_unique<Impl>()) {}

MainExecutor::~MainExecutor() {
  detachAnchor();
  impl_->alive->store(false, std::memory_order_release);
  std::map<TimerId, SourcePtr> timers;
  {
    std::lock_guard lock(impl_->mutex);
    timers.swap(impl_->timers);
  }
  for (auto& [id, source] : timers) g_source_destroy(source.get());
}

void MainExecutor::post(std::function<void()> fn) {
  postAt(G_PRIORITY_DEFAULT, std::move(fn));
}

void MainExecutor::postWhenIdle(std::function<void()> fn) {
  postAt(G_PRIORITY_DEFAULT_IDLE, std::move(fn));
}

void MainExecutor::postAt(int priority, std::function<void()> fn) {
  // A fresh idle source per job: attaching wakes the context from any thread, and the job
  // runs from the loop, never inside this call.
  SourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), priority);
  auto posted = std::make_unique<PostedJob>(PostedJob{impl_->alive, std::move(fn)});
  g_source_set_callback(source.get(), runPosted, posted.release(), destroyPosted);
  g_source_attach(source.get(), impl_->context);
}

Executor::TimerId MainExecutor::postAfter(Duration delay, std::function<void()> fn) {
  SourcePtr source(g_timeout_source_new(delayInMilliseconds(delay)));
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  TimerId id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextTimer++;
  }
  auto timer = std::make_unique<Impl::Timer>(Impl::Timer{impl_.get(), id, std::move(fn)});
  g_source_set_callback(source.get(), Impl::fireTimer, timer.release(), Impl::destroyTimer);
  g_source_attach(source.get(), impl_->context);
  std::lock_guard lock(impl_->mutex);
  impl_->timers.emplace(id, std::move(source));
  return id;
}

void MainExecutor::cancelTimer(TimerId id) {
  SourcePtr source;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return;
    source = std::move(it->second);
    impl_->timers.erase(it);
  }
  g_source_destroy(source.get());  // drops the job at once
}

SteadyClock::time_point MainExecutor::now() const {
  return SteadyClock::now();
}

double MainExecutor::wallClockSeconds() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace nb
