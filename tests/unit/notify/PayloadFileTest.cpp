// `nimbaro --deliver-notification FILE` reads only a regular file, and no more of it than the
// payload limit allows; anything else is refused at once with the reason and status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/notify/RemoteNotificationEntryPoint.hpp"
#include "platform/notify/RemoteNotificationPayload.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

constexpr const char* kAppId = "app.nimbaro.payloadfile.test";

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The exit status of the command line's side and what it printed.
std::pair<int, std::string> deliverPayloadFile(const std::string& path) {
  testing::internal::CaptureStderr();
  const int status = RemoteNotificationEntryPoint::deliverFile(kAppId, path);
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(PayloadFileTest, WhatIsNoRegularFileIsRefusedWithoutReadingIt) {
  test::TempDir dir("nb-payload");
  const std::filesystem::path fifo = dir.path() / "payload.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/dev/zero", "it is a character device, not a regular file"},
      {fifo.string(), "it is a FIFO, not a regular file"},
      {dir.path().string(), "it is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [status, err] = deliverPayloadFile(c.path);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("refused the notification payload " + c.path + ": " + c.reason),
              std::string::npos)
        << err;
  }
}

TEST(PayloadFileTest, ARegularFileIsReadUpToOneBytePastTheLimit) {
  test::TempDir dir("nb-payload");
  const std::size_t limit = RemoteNotificationPayload::maximumSize;
  const std::filesystem::path small = dir.path() / "small.json";
  const std::filesystem::path large = dir.path() / "large.json";
  writeFile(small, R"({"aps":{"alert":"hi"}})");
  writeFile(large, std::string(limit * 4, ' '));
  EXPECT_EQ(RemoteNotificationPayload::readFile(small.string()), R"({"aps":{"alert":"hi"}})");
  EXPECT_EQ(RemoteNotificationPayload::readFile(large.string()).size(), limit + 1);

  const auto [status, err] = deliverPayloadFile(large.string());
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("the payload is larger than " + std::to_string(limit) + " bytes"),
            std::string::npos)
      << err;

  // A file that is not there cannot be read: not delivered (1), as before.
  const auto [missing, missingErr] = deliverPayloadFile((dir.path() / "missing.json").string());
  EXPECT_EQ(missing, 1);
  EXPECT_NE(missingErr.find("cannot read the notification payload"), std::string::npos)
      << missingErr;
}

}  // namespace
}  // namespace nb
