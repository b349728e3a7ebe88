#include "platform/power/SystemWakeMonitor.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "wake");
  return logger;
}

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using CancellablePtr = std::unique_ptr<GCancellable, ObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A realtime timer set ten years ahead, armed so that a jump of the wall clock cancels it: the
// kernel then wakes its file with ECANCELED. Armed again after each wake, from the new time.
bool armClockTimer(int fd) {
  constexpr std::time_t tenYears = 10LL * 365 * 24 * 3600;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  itimerspec spec{};
  spec.it_value.tv_sec = now.tv_sec + tenYears;
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

// How far the wall clock stands from the time since boot, in nanoseconds. A jump of the wall
// clock moves it; a suspend does not (the boot clock counts suspended time too).
std::int64_t wallClockOffset() {
  timespec wall{};
  timespec boot{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  return (std::int64_t(wall.tv_sec) - boot.tv_sec) * 1'000'000'000LL +
         (std::int64_t(wall.tv_nsec) - boot.tv_nsec);
}

// The kernel cancels the timer at every setting of the wall clock, also the small steps that a
// virtual machine's or a time service's corrections make many times a minute. Only a change
// that moves the clock this far from where it stood at the last wake counts as a jump; smaller
// steps add up until they do.
constexpr std::int64_t kClockJumpNanoseconds = 10'000'000'000LL;

}  // namespace

struct SystemWakeMonitor::Impl {
  // The bus is asked for asynchronously: its answer holds only this, so a watcher that
  // stopped meanwhile is not touched.
  using Alive = std::weak_ptr<Impl*>;
  SystemWakeMonitor* owner = nullptr;
  CancellablePtr cancellable;
  ConnectionPtr bus;
  guint sleepSubscription = 0;
  int clockFd = -1;
  guint clockSource = 0;
  std::int64_t clockOffset = wallClockOffset();
  std::shared_ptr<Impl*> alive = std::make_shared<Impl*>(this);

  Impl() = default;
  ~Impl() { stop(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void start() {
    cancellable.reset(g_cancellable_new());
    // The callback runs exactly once and takes the token back.
    auto token = std::make_unique<Alive>(alive);
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable.get(), &Impl::onBus, token.release());
    clockFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd >= 0 && armClockTimer(clockFd)) {
      clockSource = g_unix_fd_add(clockFd, G_IO_IN, &Impl::onClockFile, this);
    } else {
      log().info("clock changes cannot be watched: %s", g_strerror(errno));
    }
  }

  void stop() {
    if (cancellable) g_cancellable_cancel(cancellable.get());
    cancellable.reset();
    if (bus && sleepSubscription != 0) {
      g_dbus_connection_signal_unsubscribe(bus.get(), sleepSubscription);
    }
    sleepSubscription = 0;
    bus.reset();
    if (clockSource != 0) g_source_remove(clockSource);
    clockSource = 0;
    if (clockFd >= 0) close(clockFd);
    clockFd = -1;
  }

  static void onBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    ConnectionPtr connection(g_bus_get_finish(result, &raw));
    ErrorPtr error(raw);
    const std::unique_ptr<Alive> token(static_cast<Alive*>(data));
    const std::shared_ptr<Impl*> locked = token->lock();
    if (!locked) return;  // stopped meanwhile
    Impl* self = *locked;
    if (!connection) {
      if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
      log().info("no system bus: resumes from suspend are not seen (%s)",
                 error ? error->message : "unknown error");
      return;
    }
    self->bus = std::move(connection);
    // Only logind itself may say the machine woke: the sender is its well-known name, which
    // the bus lets no one else own.
    self->sleepSubscription = g_dbus_connection_signal_subscribe(
        self->bus.get(), kLogindName, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onPrepareForSleep, self, nullptr);
  }

  static void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean preparing = FALSE;
    g_variant_get(parameters, "(b)", &preparing);
    if (!SystemWakeMonitor::isResume(preparing != FALSE)) return;
    log().info("resumed from suspend");
    static_cast<Impl*>(data)->owner->wakes_.emit(Reason::resumed);
  }

  static gboolean onClockFile(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::uint64_t expirations = 0;
    const ssize_t n = read(fd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    const bool changed = n < 0 && errno == ECANCELED;
    // A cancelled timer must be armed again to see the next change.
    if (!armClockTimer(fd)) {
      log().info("clock changes are no longer watched: %s", g_strerror(errno));
      self->clockSource = 0;
      return G_SOURCE_REMOVE;
    }
    if (!changed) return G_SOURCE_CONTINUE;
    const std::int64_t offset = wallClockOffset();
    const std::int64_t moved = offset - self->clockOffset;
    if (moved > -kClockJumpNanoseconds && moved < kClockJumpNanoseconds) return G_SOURCE_CONTINUE;
    self->clockOffset = offset;
    self->owner->wakes_.emit(Reason::clockChanged);
    return G_SOURCE_CONTINUE;
  }
};

SystemWakeMonitor& SystemWakeMonitor::shared() {
  static SystemWakeMonitor monitor;
  return monitor;
}

SystemWakeMonitor::SystemWakeMonitor() = default;

SystemWakeMonitor::~SystemWakeMonitor() {
  stopWatching();
}

Subscription SystemWakeMonitor::observe(std::function<void(Reason)> handler) {
  Subscription inner =
      wakes_.connect([handler = std::move(handler)](const Reason& reason) { handler(reason); });
  if (!impl_) startWatching();
  auto held = std::make_shared<Subscription>(std::move(inner));
  return Subscription([this, held] {
    held->cancel();
    if (wakes_.size() == 0) stopWatching();
  });
}

void SystemWakeMonitor::startWatching() {
  impl_ = std::make_unique<Impl>();
  impl_->owner = this;
  impl_->start();
}

void SystemWakeMonitor::stopWatching() {
  impl_.reset();
}

}  // namespace nb
