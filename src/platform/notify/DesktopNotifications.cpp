#include "platform/notify/DesktopNotifications.hpp"

#include <giomm.h>
#include <glib.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

constexpr int kCallTimeoutMs = 10000;
constexpr const char* kGnomeShell = "gnome-shell";
constexpr const char* kDefaultAction = "default";

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "notify");
  return logger;
}

std::string escapedMarkup(const std::string& text) {
  std::unique_ptr<char, void (*)(void*)> escaped(g_markup_escape_text(text.c_str(), -1), g_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

struct DesktopNotifications::Impl : std::enable_shared_from_this<Impl> {
  Glib::RefPtr<Gio::DBus::Connection> connection;
  Identity identity;
  Listener listener;
  std::function<void(const std::string&)> tokenSink;
  // The ids of the notifications this process showed and has not seen go.
  std::set<std::uint32_t> ours;
  std::vector<guint> subscriptions;

  void subscribe();
  void askServer(Notification notification, std::vector<std::string> capabilities,
                 std::function<void(std::optional<std::uint32_t>)> shown);
  void notify(Notification notification, std::vector<std::string> capabilities,
              const std::string& serverName,
              std::function<void(std::optional<std::uint32_t>)> shown);
  void signal(const Glib::ustring& name, const Glib::VariantContainerBase& parameters);
};

void DesktopNotifications::Impl::subscribe() {
  std::weak_ptr<Impl> weak = weak_from_this();
  for (const char* member : {"ActionInvoked", "NotificationClosed", "ActivationToken"}) {
    subscriptions.push_back(connection->signal_subscribe(
        [weak](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::ustring& name,
               const Glib::VariantContainerBase& parameters) {
          if (auto self = weak.lock()) self->signal(name, parameters);
        },
        busName, interfaceName, member, objectPath));
  }
}

void DesktopNotifications::Impl::signal(const Glib::ustring& name,
                                        const Glib::VariantContainerBase& parameters) {
  try {
    if (name == "ActionInvoked" && parameters.get_type_string() == "(us)") {
      Glib::Variant<guint32> id;
      Glib::Variant<Glib::ustring> action;
      parameters.get_child(id, 0);
      parameters.get_child(action, 1);
      if (listener.actionInvoked) listener.actionInvoked(id.get(), action.get());
    } else if (name == "NotificationClosed" && parameters.get_type_string() == "(uu)") {
      Glib::Variant<guint32> id;
      Glib::Variant<guint32> reason;
      parameters.get_child(id, 0);
      parameters.get_child(reason, 1);
      ours.erase(id.get());
      if (listener.closed) listener.closed(id.get(), static_cast<CloseReason>(reason.get()));
    } else if (name == "ActivationToken" && parameters.get_type_string() == "(us)") {
      // A service may send the signal to every client: another application's token is not
      // ours to use.
      Glib::Variant<guint32> id;
      Glib::Variant<Glib::ustring> token;
      parameters.get_child(id, 0);
      parameters.get_child(token, 1);
      if (ours.count(id.get()) && tokenSink) tokenSink(token.get());
    }
  } catch (const std::exception& e) {
    log().error("unreadable %s signal: %s", name.c_str(), e.what());
  }
}

// The service's name (GetServerInformation), asked every time like its capabilities.
void DesktopNotifications::Impl::askServer(
    Notification notification, std::vector<std::string> capabilities,
    std::function<void(std::optional<std::uint32_t>)> shown) {
  std::weak_ptr<Impl> weak = weak_from_this();
  auto pending = std::make_shared<Notification>(std::move(notification));
  auto offered = std::make_shared<std::vector<std::string>>(std::move(capabilities));
  connection->call(
      objectPath, interfaceName, "GetServerInformation", Glib::VariantContainerBase(),
      [weak, pending, offered, shown](Glib::RefPtr<Gio::AsyncResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        std::string name;
        try {
          Glib::VariantContainerBase reply = self->connection->call_finish(result);
          if (reply.get_type_string() == "(ssss)") {
            Glib::Variant<Glib::ustring> value;
            reply.get_child(value, 0);
            name = value.get();
          }
        } catch (const Glib::Error&) {
          // A service that does not say its name is taken as any other.
        }
        self->notify(std::move(*pending), std::move(*offered), name, shown);
      },
      busName, kCallTimeoutMs);
}

void DesktopNotifications::Impl::notify(Notification notification,
                                        std::vector<std::string> capabilities,
                                        const std::string& serverName,
                                        std::function<void(std::optional<std::uint32_t>)> shown) {
  const auto has = [&](const char* capability) {
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
  };
  // GNOME Shell brings the application of a notification to the front itself (through its
  // desktop entry) when the notification's body is clicked, but only for a notification
  // without a "default" action: one with it only hears of the click, and the Shell gives no
  // activation token that would let the application come forward. So GNOME Shell gets no
  // default action; it reports the click as a dismissal, which the categories answer as a
  // click on the body.
  const bool shellRaisesOnClick = serverName == kGnomeShell;
  std::vector<Glib::ustring> actions;
  if (has("actions")) {
    for (const auto& [key, label] : notification.actions) {
      if (shellRaisesOnClick && key == kDefaultAction) continue;
      actions.emplace_back(key);
      actions.emplace_back(label);
    }
  }
  // A service that reads markup would take "<" or "&" in the text as tags.
  const std::string body =
      has("body-markup") ? escapedMarkup(notification.body) : notification.body;
  std::map<Glib::ustring, Glib::VariantBase> hints;
  hints["desktop-entry"] = Glib::Variant<Glib::ustring>::create(identity.desktopEntry);
  // Withdrawn at quit, a notification goes into the history of servers like dunst and mako,
  // which can show it again with buttons nobody answers any more: transient ones are not kept.
  // GNOME Shell drops what is withdrawn, keeps an alert the user missed in its list while
  // Nimbaro runs only if it is not transient, and starts Nimbaro from its desktop entry.
  if (!shellRaisesOnClick) hints["transient"] = Glib::Variant<bool>::create(true);

  const Glib::VariantContainerBase parameters = Glib::VariantContainerBase::create_tuple({
      Glib::Variant<Glib::ustring>::create(identity.applicationName),
      Glib::Variant<guint32>::create(0),
      Glib::Variant<Glib::ustring>::create(identity.iconName),
      Glib::Variant<Glib::ustring>::create(notification.summary),
      Glib::Variant<Glib::ustring>::create(body),
      Glib::Variant<std::vector<Glib::ustring>>::create(actions),
      Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(hints),
      Glib::Variant<gint32>::create(-1),
  });
  std::weak_ptr<Impl> weak = weak_from_this();
  connection->call(
      objectPath, interfaceName, "Notify", parameters,
      [weak, shown](Glib::RefPtr<Gio::AsyncResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        std::optional<std::uint32_t> id;
        try {
          Glib::VariantContainerBase reply = self->connection->call_finish(result);
          if (reply.get_type_string() == "(u)") {
            Glib::Variant<guint32> value;
            reply.get_child(value, 0);
            id = value.get();
            self->ours.insert(*id);
          } else {
            log().error("cannot show a notification: unexpected answer %s",
                        reply.get_type_string().c_str());
          }
        } catch (const Glib::Error& e) {
          log().error("cannot show a notification: %s", e.what());
        }
        if (shown) shown(id);
      },
      busName, kCallTimeoutMs);
}

DesktopNotifications::DesktopNotifications(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                           Identity identity)
    : impl_(std::make_shared<Impl>()) {
  impl_->connection = connection;
  impl_->identity = std::move(identity);
  if (impl_->connection) impl_->subscribe();
}

DesktopNotifications::~DesktopNotifications() {
  if (!impl_->connection) return;
  for (guint id : impl_->subscriptions) impl_->connection->signal_unsubscribe(id);
}

void DesktopNotifications::setListener(Listener listener) {
  impl_->listener = std::move(listener);
}

void DesktopNotifications::setActivationTokenSink(
    std::function<void(const std::string& token)> sink) {
  impl_->tokenSink = std::move(sink);
}

void DesktopNotifications::close(std::uint32_t id) {
  if (!impl_->connection) return;
  impl_->ours.erase(id);
  std::weak_ptr<Impl> weak = impl_;
  impl_->connection->call(
      objectPath, interfaceName, "CloseNotification",
      Glib::VariantContainerBase::create_tuple(Glib::Variant<guint32>::create(id)),
      [weak](Glib::RefPtr<Gio::AsyncResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        try {
          self->connection->call_finish(result);
        } catch (const Glib::Error& e) {
          // Already gone (the service took it off itself) or no service: nothing to take off.
          log().info("closing a notification: %s", e.what());
        }
      },
      busName, kCallTimeoutMs);
}

void DesktopNotifications::show(Notification notification,
                                std::function<void(std::optional<std::uint32_t> id)> shown) {
  if (!impl_->connection) {
    log().error("cannot show a notification: no session bus");
    Glib::signal_idle().connect_once([shown] {
      if (shown) shown(std::nullopt);
    });
    return;
  }
  // What the service offers can change when another one takes its place, so it is asked
  // every time.
  std::weak_ptr<Impl> weak = impl_;
  auto pending = std::make_shared<Notification>(std::move(notification));
  impl_->connection->call(
      objectPath, interfaceName, "GetCapabilities", Glib::VariantContainerBase(),
      [weak, pending, shown](Glib::RefPtr<Gio::AsyncResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        std::vector<std::string> capabilities;
        try {
          Glib::VariantContainerBase reply = self->connection->call_finish(result);
          if (reply.get_type_string() == "(as)") {
            Glib::Variant<std::vector<Glib::ustring>> list;
            reply.get_child(list, 0);
            for (const Glib::ustring& c : list.get()) capabilities.emplace_back(c);
          }
        } catch (const Glib::Error& e) {
          // No service answers: Notify below fails with the reason and logs it.
          (void)e;
        }
        self->askServer(std::move(*pending), std::move(capabilities), shown);
      },
      busName, kCallTimeoutMs);
}

}  // namespace nb
