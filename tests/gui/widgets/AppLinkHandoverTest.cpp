// A widget's link handed to the running application over the session bus goes with a token of
// the click, from the display's launch context, so that the desktop lets the application's
// window come to the front: a stand-in application on the test's private bus records what
// GApplication's Open brings.
#include <giomm.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/widgethost/AppLinkHandover.hpp"
#include "support/GuiTest.hpp"

namespace nb {
namespace {

constexpr const char* kStandInIntrospection = R"(<node>
  <interface name='org.freedesktop.Application'>
    <method name='Open'>
      <arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>
    </method>
  </interface>
</node>)";

// An application that takes links on its bus name and keeps what came with them.
class StandInApplication {
 public:
  explicit StandInApplication(const std::string& id) {
    connection_ = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    vtable_ = std::make_unique<Gio::DBus::InterfaceVTable>(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::ustring& method,
               const Glib::VariantContainerBase& parameters,
               const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
          if (method == "Open") {
            Glib::Variant<std::vector<Glib::ustring>> uris;
            parameters.get_child(uris, 0);
            for (const auto& uri : uris.get()) links.push_back(uri);
            GVariant* data = g_variant_get_child_value(const_cast<GVariant*>(parameters.gobj()), 1);
            for (const char* key : {"activation-token", "desktop-startup-id"}) {
              const char* value = nullptr;
              if (g_variant_lookup(data, key, "&s", &value)) platformData[key] = value;
            }
            g_variant_unref(data);
          }
          invocation->return_value(Glib::VariantContainerBase());
        });
    auto node = Gio::DBus::NodeInfo::create_for_xml(kStandInIntrospection);
    registration_ = connection_->register_object(Bundle::applicationObjectPath(id),
                                                 node->lookup_interface(), *vtable_);
    owner_ = Gio::DBus::own_name(
        Gio::DBus::BusType::SESSION, id, {},
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { ready = true; });
  }
  ~StandInApplication() {
    Gio::DBus::unown_name(owner_);
    connection_->unregister_object(registration_);
  }
  StandInApplication(const StandInApplication&) = delete;
  StandInApplication& operator=(const StandInApplication&) = delete;

  bool ready = false;
  std::vector<std::string> links;
  std::map<std::string, std::string> platformData;

 private:
  Glib::RefPtr<Gio::DBus::Connection> connection_;
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable_;
  guint registration_ = 0;
  guint owner_ = 0;
};

class AppLinkHandoverTest : public test::GuiTest {};

TEST_F(AppLinkHandoverTest, ALinkHandedToTheRunningApplicationCarriesTheClicksToken) {
  StandInApplication application("app.nimbaro.test.handover");
  ASSERT_TRUE(runMainLoopUntil([&] { return application.ready; }));
  AppLinkHandover handover("app.nimbaro.test.handover", "/bin/false");
  handover.open(*URL::parse("nimbaro://stock-detail?ticker=NVDA"));
  ASSERT_TRUE(runMainLoopUntil([&] { return !application.links.empty(); }));
  EXPECT_EQ(application.links, (std::vector<std::string>{"nimbaro://stock-detail?ticker=NVDA"}));
  ASSERT_TRUE(application.platformData.count("activation-token"));
  const std::string token = application.platformData["activation-token"];
  EXPECT_FALSE(token.empty());
  // On X11 it is a startup id with the time of the user's last input.
  EXPECT_NE(token.find("_TIME"), std::string::npos) << token;
  EXPECT_EQ(application.platformData["desktop-startup-id"], token);
}

}  // namespace
}  // namespace nb
