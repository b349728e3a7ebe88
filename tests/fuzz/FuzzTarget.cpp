/*
 * Support shared by the fuzz targets: failures abort under libFuzzer and throw in replay, static
 * Registration objects fill a registry, and there is a scratch defaults suite, byte escaping for
 * messages and an Input reader.
 */
#include "FuzzTarget.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/foundation/DefaultsSuite.hpp"

namespace nb::fuzz {

// The message is "file:line: condition", with " — detail" appended only when detail is not empty.
void invariantBroken(const char* file, int line, const char* condition, const std::string& detail) {
  std::string what = std::string(file) + ":" + std::to_string(line) + ": " + condition;
  if (!detail.empty()) what += " — " + detail;
#ifdef NB_FUZZ_LIBFUZZER
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
#else
  throw InvariantBroken{std::move(what)};
#endif
}

Registration::Registration(const char* name, TargetFunction function) {
  registeredTargets().push_back({name, function});
}

// A function-local static, so Registration objects in other files' static initializers find the
// vector already built.
std::vector<RegisteredTarget>& registeredTargets() {
  static std::vector<RegisteredTarget> targets;
  return targets;
}

DefaultsSuite& scratchSuite() {
  // The lambda runs once. If it throws, the static stays uninitialised and the next call tries
  // again.
  static const std::shared_ptr<DefaultsSuite> suite = [] {
#ifdef NB_FUZZ_LIBFUZZER
    // A fuzz run must never touch the user's own data folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "nb-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    static const std::filesystem::path folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    // Set before the suite is opened, so the open happens with this folder in the environment.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
#endif
    std::shared_ptr<DefaultsSuite> opened = DefaultsSuite::open("nb-fuzz-scratch");
    if (!opened) throw std::runtime_error("the scratch suite cannot be opened");
    return opened;
  }();
  return *suite;
}

std::string escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, so escaped text stays unambiguous: a newline becomes \x0a and
    // a backslash becomes \x5c.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::uint8_t Input::byte() {
  if (rest_.empty()) return 0;
  auto b = static_cast<std::uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return b;
}

std::string_view Input::until(char separator) {
  std::size_t at = rest_.find(separator);
  std::string_view piece = rest_.substr(0, at);
  // Without the separator, everything left is taken. With it, the piece and the separator are
  // dropped: "ab,c" gives "ab" and leaves "c".
  rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
  return piece;
}

}  // namespace nb::fuzz
