// Transfers take the proxy the web views take: the desktop's proxy settings through GIO's proxy
// resolver, and the usual environment variables. A small local proxy answers for a host that
// does not exist, so an answer proves the transfer went through it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "NetTestSupport.hpp"
#include "platform/net/NetworkProxy.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProxyReply =
    "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy";
constexpr const char* kFarURL = "http://service.invalid/api/v1/glance?x=1";

class NetworkProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
  }

  std::string load(const std::string& url) {
    URLSession session(testSessionConfiguration());
    auto [data, response] = executor_.run(session.data(requestFor(url)), 30s);
    return std::string(data.begin(), data.end());
  }

  RawListener proxy_{kProxyReply};
  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
};

TEST_F(NetworkProxyTest, TheEnvironmentsProxyIsTaken) {
  // Whichever resolver GIO picks here, the environment's proxy is the one the transfer takes.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy_.port())).c_str(), 1);
  EXPECT_EQ(load(kFarURL), "via proxy");
  EXPECT_EQ(proxy_.received().rfind(std::string("GET ") + kFarURL + " HTTP/1.1\r\n", 0), 0u)
      << proxy_.received();
}

TEST_F(NetworkProxyTest, TheDesktopsProxySettingsAreTaken) {
  // GNOME's proxy settings, as the web views read them through GIO (the settings in memory
  // for this process, no environment variable set).
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettings* http = g_settings_new("org.gnome.system.proxy.http");
  g_settings_set_string(http, "host", "127.0.0.1");
  g_settings_set_int(http, "port", proxy_.port());
  g_object_unref(http);
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  g_settings_set_enum(proxy, "mode", 1);  // manual
  g_object_unref(proxy);

  EXPECT_EQ(NetworkProxy::forURL(kFarURL), "http://127.0.0.1:" + std::to_string(proxy_.port()));
  EXPECT_EQ(load(kFarURL), "via proxy");
  EXPECT_EQ(proxy_.received().rfind(std::string("GET ") + kFarURL + " HTTP/1.1\r\n", 0), 0u)
      << proxy_.received();
  // The settings' hosts to leave alone (localhost, 127.0.0.0/8 by default) go direct.
  LocalService service;
  EXPECT_EQ(NetworkProxy::forURL(service.url("/")), std::nullopt);
}

TEST(NetworkProxy, GiosAnswersBecomeLibcurlsProxy) {
  struct Case {
    std::vector<std::string> answers;
    std::optional<std::string> proxy;
  };
  const std::vector<Case> cases = {
      {{"direct://"}, std::nullopt},
      {{}, std::nullopt},
      {{"http://proxy:3128", "direct://"}, "http://proxy:3128"},
      {{"https://user:pw@proxy:443"}, "https://user:pw@proxy:443"},
      {{"socks://proxy:1080"}, "socks5h://proxy:1080"},
      {{"socks5://proxy:1080"}, "socks5h://proxy:1080"},
      {{"socks4a://proxy:1080"}, "socks4a://proxy:1080"},
      {{"ftp://proxy:21", "HTTP://proxy:80"}, "http://proxy:80"},
      {{"direct://", "http://proxy:3128"}, std::nullopt},
      {{"not a proxy"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkProxy::curlProxy(c.answers), c.proxy)
        << (c.answers.empty() ? "" : c.answers.front());
  }
}

}  // namespace
}  // namespace nb::test
