/*
 * Checks the logging layer. plainPrintfFormat rewrites privacy-marked formats into plain printf
 * formats, Logger turns calls into LogRecords seen by every live LogCapture, and records are
 * routed to stderr or the systemd journal. Tests that log set NB_LOG_QUIET so nothing reaches
 * stderr, while captures still get each record. The journal tests use the pure helpers
 * journalFields, stderrLine and logDestinations, and a last test scans the log calls in the source
 * tree's .cpp files for texts naming another platform's services.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/LogFormat.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

// plainPrintfFormat strips brace markers such as {public} and {private} but keeps flags, width,
// precision, length and positional prefixes; "%@" becomes "%s". Anything it cannot accept, a
// trailing "%", an unterminated or empty marker, "%n" or an unknown letter, gets its "%" doubled,
// so printf prints it as text and reads no argument. Unmarked valid conversions and "%%" pass
// unchanged.
TEST(PlainPrintfFormat, ConvertsPrivacyMarkersAndObjects) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"%s and %d", "%s and %d"},
      {"%{public}s", "%s"},
      {"%{private}s", "%s"},
      {"%{public}d %{public}u %{public}ld %{public}lu", "%d %u %ld %lu"},
      {"%{public}lld %{private}zu %{public}hhx", "%lld %zu %hhx"},
      {"%{public}@", "%s"},
      {"%@", "%s"},
      {"%{public}l@", "%s"},
      {"%{public}.3f %{public}-8s %{public}08.2f", "%.3f %-8s %08.2f"},
      {"%{public}*d %{public}.*s", "%*d %.*s"},
      {"%{public, uuid_t}s", "%s"},
      {"100%% sure", "100%% sure"},
      {"%1$s %2$d", "%1$s %2$d"},
      {"%1${public}s", "%1$s"},
      {"UN authorization request failed: %{public}s", "UN authorization request failed: %s"},
      {"stream failed: %{public}s (domain=%{public}s, code=%{public}ld)",
       "stream failed: %s (domain=%s, code=%ld)"},
      // Mistaken formats print as text instead of reading a stray argument.
      {"trailing %", "trailing %%"},
      {"%{public", "%%{public"},
      {"count%n", "count%%n"},
      {"%{public}n", "%%{public}n"},
      {"%y", "%%y"},
      {"%{public}", "%%{public}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(plainPrintfFormat(c.format), c.expected);
  }
}

class LoggerTest : public testing::Test {
 protected:
  // Set before each test so records do not print. TearDown unsets it so it does not leak into the
  // stderr test.
  void SetUp() override { setenv("NB_LOG_QUIET", "1", 1); }
  void TearDown() override { unsetenv("NB_LOG_QUIET"); }

  LogCapture capture;
  // This subsystem and category are copied into every record the logger makes.
  Logger logger{"app.nimbaro.desktop", "push"};
};

TEST_F(LoggerTest, FormatsArgumentsIntoRecords) {
  const std::string alert = "a-42";
  logger.info("muted alert %{public}s", alert.c_str());
  logger.error("mute failed for %{public}s: %{public}s", alert.c_str(), "HTTP 500");
  logger.info("event #%{public}ld name=%{public}s", 7L, "signal");
  // printf rounds 0.125 with "%.2f" to 0.12, as the expected message shows.
  logger.info("ratio %{public}.2f, %{public}@", 0.125, "obj");
  logger.info("no arguments, 100%% literal");

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 5u);
  struct Expected {
    LogLevel level;
    const char* message;
  } expected[] = {
      {LogLevel::Info, "muted alert a-42"},
      {LogLevel::Error, "mute failed for a-42: HTTP 500"},
      {LogLevel::Info, "event #7 name=signal"},
      {LogLevel::Info, "ratio 0.12, obj"},
      {LogLevel::Info, "no arguments, 100% literal"},
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].message);
    EXPECT_EQ(records[i].level, expected[i].level);
    EXPECT_EQ(records[i].message, expected[i].message);
    EXPECT_EQ(records[i].subsystem, "app.nimbaro.desktop");
    EXPECT_EQ(records[i].category, "push");
  }
}

// The message is kept whole at 5000 characters plus its surrounding text.
TEST_F(LoggerTest, LongMessagesAreKeptWhole) {
  const std::string big(5000, 'x');
  logger.info("head %{public}s tail", big.c_str());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "head " + big + " tail");
}

// log takes its text as the message with no format pass, so markers and "%n" stay literal.
TEST_F(LoggerTest, LogTakesTheMessageLiterally) {
  logger.log(LogLevel::Error, "%s %{public}s %n");
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "%s %{public}s %n");
  EXPECT_EQ(capture.records()[0].level, LogLevel::Error);
}

TEST_F(LoggerTest, PlainLinesHaveNoSubsystemOrCategory) {
  logPlainLine("hello there");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Info);
  EXPECT_EQ(records[0].subsystem, "");
  EXPECT_EQ(records[0].category, "");
  EXPECT_EQ(records[0].message, "hello there");
}

// A capture sees only what is logged while it exists. count matches whole messages and
// countContaining matches substrings. The fixture capture sees all four lines, the inner one two.
TEST_F(LoggerTest, CapturesSeeOnlyWhatIsLoggedWhileTheyLive) {
  logger.info("before");
  {
    LogCapture inner;
    logger.info("during %{public}s", "one");
    logger.info("during %{public}s", "two");
    EXPECT_EQ(inner.records().size(), 2u);
    EXPECT_EQ(inner.count("during one"), 1u);
    EXPECT_EQ(inner.count("during"), 0u);
    EXPECT_EQ(inner.countContaining("during"), 2u);
    inner.clear();
    EXPECT_TRUE(inner.records().empty());
  }
  logger.info("after");  // the inner capture is gone; logging must not touch it
  EXPECT_EQ(capture.records().size(), 4u);
  EXPECT_EQ(capture.count("before"), 1u);
  EXPECT_EQ(capture.count("after"), 1u);
}

// Eight threads each log 200 lines through their own Logger while captures are created and
// destroyed on the main thread; the fixture capture must still hold all 1600 records.
TEST_F(LoggerTest, RecordsFromManyThreadsAllArrive) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, this] {
      Logger own("sub", "cat" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) own.info("thread %{public}d line %{public}d", t, i);
    });
  }
  // Captures come and go while others log.
  for (int i = 0; i < 100; ++i) LogCapture transient;
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.records().size(), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_EQ(capture.count("thread 3 line 199"), 1u);
}

// The test takes an existing journal socket to mean records go to the journal instead of stderr.
bool journalSocketExists() {
  struct stat st {};
  return ::stat("/run/systemd/journal/socket", &st) == 0;
}

// Records print as "subsystem [category] level: message", and plain lines as the bare text. With
// NB_LOG_QUIET set, stderr gets nothing but a capture still gets both records. The variable is
// unset at the end so later tests do not start quiet.
TEST(LoggerStderr, WritesOneLinePerRecordUnlessQuiet) {
  if (journalSocketExists()) GTEST_SKIP() << "records go to the journal here";
  unsetenv("NB_LOG_QUIET");
  Logger logger("app.nimbaro.desktop", "menubar");

  testing::internal::CaptureStderr();
  logger.info("poll every %{public}d s", 300);
  logger.error("fetch failed: %{public}s", "timeout");
  logPlainLine("a plain line");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "app.nimbaro.desktop [menubar] info: poll every 300 s\n"
            "app.nimbaro.desktop [menubar] error: fetch failed: timeout\n"
            "a plain line\n");

  setenv("NB_LOG_QUIET", "1", 1);
  LogCapture capture;
  testing::internal::CaptureStderr();
  logger.error("silent");
  logPlainLine("silent too");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(capture.records().size(), 2u);  // captures still get quiet records
  unsetenv("NB_LOG_QUIET");
}

// Every line of a program goes to the journal under one identifier, whatever its subsystem;
// the subsystem and category are fields of their own. Priorities are the journal's own.
TEST(LoggerJournal, OneIdentifierAndThePrioritiesAsTheyAreMeant) {
  struct Case {
    LogRecord record;
    std::vector<std::string> fields;
  };
  // Priority is 6 for Info, 5 for Notice and 3 for Error. Every entry carries the identifier
  // passed to journalFields, and the subsystem and category fields are left out when empty.
  const std::vector<Case> cases = {
      {{LogLevel::Info, "app.nimbaro.desktop", "menubar", "poll"},
       {"MESSAGE=poll", "PRIORITY=6", "SYSLOG_IDENTIFIER=nimbaro",
        "NB_SUBSYSTEM=app.nimbaro.desktop", "NB_CATEGORY=menubar"}},
      {{LogLevel::Notice, "app.nimbaro.desktop", "push", "no push service"},
       {"MESSAGE=no push service", "PRIORITY=5", "SYSLOG_IDENTIFIER=nimbaro",
        "NB_SUBSYSTEM=app.nimbaro.desktop", "NB_CATEGORY=push"}},
      {{LogLevel::Error, "app.nimbaro.desktop", "defaults", "disk full"},
       {"MESSAGE=disk full", "PRIORITY=3", "SYSLOG_IDENTIFIER=nimbaro",
        "NB_SUBSYSTEM=app.nimbaro.desktop", "NB_CATEGORY=defaults"}},
      {{LogLevel::Info, "", "", "a plain line"},
       {"MESSAGE=a plain line", "PRIORITY=6", "SYSLOG_IDENTIFIER=nimbaro"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(journalFields(c.record, "nimbaro"), c.fields) << c.record.message;
  }
  EXPECT_EQ(stderrLine({LogLevel::Notice, "app", "push", "none"}), "app [push] notice: none");
}

// Started from a terminal, the lines show there too, also when the journal has them.
TEST(LoggerJournal, LinesGoToStderrWithoutAJournalOrOnATerminal) {
  struct Case {
    bool journal, terminal, quiet;
    LogDestinations to;
  };
  // Each row gives journal, terminal and quiet. The journal is used whenever it exists, quiet or
  // not; stderr is used when not quiet and either there is no journal or a terminal is attached.
  for (const Case& c : {
           Case{true, false, false, {true, false}},
           Case{true, true, false, {true, true}},
           Case{false, false, false, {false, true}},
           Case{false, true, false, {false, true}},
           Case{true, true, true, {true, false}},
           Case{false, false, true, {false, false}},
       }) {
    EXPECT_EQ(logDestinations(c.journal, c.terminal, c.quiet), c.to)
        << c.journal << c.terminal << c.quiet;
  }
}

// The log's texts say what happens on this system: no names of the other platform's services.
TEST(LoggerJournal, NoTextNamesTheOtherPlatformsServices) {
  // NB_SOURCE_DIR must be defined at compile time as the source root; only .cpp files under src
  // are scanned.
  const std::filesystem::path src = std::filesystem::path(NB_SOURCE_DIR) / "src";
  // Matches info, notice or error calls on a Log:: accessor, a logger...() function or a variable
  // named logger.
  const std::regex logCall(
      R"(\b(Log::\w+\(\)|logger\w*\(\)|logger)\s*\.\s*(info|notice|error)\s*\()");
  const std::regex foreign(R"(APNs|Spotlight|NSURLErrorDomain)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), logCall);
         it != std::sregex_iterator(); ++it) {
      // The call's arguments, up to the statement's end.
      const std::size_t start = static_cast<std::size_t>(it->position());
      // The call text runs from the match to the next ";". If no ";" follows, find returns npos
      // and substr takes the rest of the file.
      const std::string call = text.substr(start, text.find(';', start) - start);
      EXPECT_FALSE(std::regex_search(call, foreign)) << entry.path() << ": " << call;
    }
  }
}

}  // namespace
}  // namespace nb
