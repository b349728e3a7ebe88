// TLS peers are always verified: a certificate made for the test is trusted only when the
// session is given it as its trust anchor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <httplib.h>

#include "NetTestSupport.hpp"
#include "support/TempDir.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

class URLSessionTLSTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>("nb-tls");
    cert_ = (dir_->path() / "cert.pem").string();
    key_ = (dir_->path() / "key.pem").string();
    // The paths are wrapped in single quotes for the shell, and all openssl output is thrown away,
    // so only the exit status shows whether the files were made.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key_ + "' -out '" + cert_ + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";

    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure hello", "text/plain");
    });
    // Passing no port lets the system choose a free one; a value of 0 or less means the bind
    // failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until stop() is called, so it runs on a thread that all tests in
    // the suite share.
    thread_ = std::thread([] { server_->listen_after_bind(); });
  }

  static void TearDownTestSuite() {
    // stop() has to come before join(); otherwise listen_after_bind never returns and join waits
    // forever. The server is released before the directory that holds its certificate and key.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    dir_.reset();
  }

  static std::string url() { return "https://127.0.0.1:" + std::to_string(port_) + "/hello"; }

  static std::unique_ptr<TempDir> dir_;
  static std::string cert_;
  static std::string key_;
  static std::unique_ptr<httplib::SSLServer> server_;
  static std::thread thread_;
  static int port_;

  // Declared before scoped_, so the executor is built first and destroyed last, outliving the
  // scope that installs it.
  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
};

std::unique_ptr<TempDir> URLSessionTLSTest::dir_;
std::string URLSessionTLSTest::cert_;
std::string URLSessionTLSTest::key_;
std::unique_ptr<httplib::SSLServer> URLSessionTLSTest::server_;
std::thread URLSessionTLSTest::thread_;
int URLSessionTLSTest::port_ = 0;

TEST_F(URLSessionTLSTest, TrustedCertificateConnects) {
  URLSessionConfiguration config;
  // Giving the server's own certificate as caFile makes it the trust anchor that the chain is
  // checked against.
  config.caFile = cert_;
  URLSession session(config);
  auto [body, response] = executor_.run(session.data(requestFor(url())), 30s);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(stringFromData(body), "secure hello");
}

TEST_F(URLSessionTLSTest, UnknownCertificateIsRefused) {
  // The default configuration is not given the test certificate, so verification must fail with
  // serverCertificateUntrusted, and the description must mention "certificate".
  URLSession session;
  std::string description;
  EXPECT_EQ(urlErrorCode(executor_, session.data(requestFor(url())), &description),
            URLError::serverCertificateUntrusted);
  EXPECT_NE(description.find("certificate"), std::string::npos) << description;
}

}  // namespace
}  // namespace nb::test
