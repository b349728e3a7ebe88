#pragma once

// One fuzz target is one function from bytes to nothing that checks an invariant of one
// decoder. Built with NB_FUZZ_LIBFUZZER (make fuzz), each target file is its own libFuzzer
// program; otherwise all target files go into the replay test, which feeds every file of
// tests/fuzz/corpus/<name>/ through the target of that name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {
class DefaultsSuite;
}

namespace nb::fuzz {

using TargetFunction = void (*)(std::string_view input);

// A broken invariant. Not a std::exception, so that a target's own handlers of the errors it
// expects never swallow it.
struct InvariantBroken {
  std::string what;
};

// libFuzzer: prints the failure and aborts, which makes libFuzzer keep the input. Replay:
// throws InvariantBroken.
[[noreturn]] void invariantBroken(const char* file, int line, const char* condition,
                                  const std::string& detail);

struct Registration {
  Registration(const char* name, TargetFunction function);
};
struct RegisteredTarget {
  std::string name;
  TargetFunction function;
};
std::vector<RegisteredTarget>& registeredTargets();

// A defaults suite of its own for targets that go through stored values; its folder is a fresh
// temporary one (removed at exit) when the program did not get one from the test main.
DefaultsSuite& scratchSuite();

// Bytes shown in a failure message: printable ASCII as it is, everything else as \xNN.
std::string escaped(std::string_view bytes);

// Reads an input piece by piece; running out of bytes gives empty pieces and zeros.
class Input {
 public:
  explicit Input(std::string_view bytes) : rest_(bytes) {}
  std::uint8_t byte();
  // The text up to the next `separator` (which is consumed), or everything that is left.
  std::string_view until(char separator);
  std::string_view rest() const { return rest_; }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace nb::fuzz

#define NB_FUZZ_EXPECT(condition, detail)                                                    \
  do {                                                                                       \
    if (!(condition)) ::nb::fuzz::invariantBroken(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)

#ifdef NB_FUZZ_LIBFUZZER
#define NB_FUZZ_ENTRY(name)                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    nbFuzzTarget_##name(std::string_view(reinterpret_cast<const char*>(data), size)); \
    return 0;                                                                         \
  }
#else
#define NB_FUZZ_ENTRY(name) \
  static const ::nb::fuzz::Registration nbFuzzRegistration_##name(#name, nbFuzzTarget_##name);
#endif

// NB_FUZZ_TARGET(name) { ... input ... }: defines the target `name`, whose corpus is the
// folder tests/fuzz/corpus/<name>/.
#define NB_FUZZ_TARGET(name)                               \
  static void nbFuzzTarget_##name(std::string_view input); \
  NB_FUZZ_ENTRY(name)                                      \
  static void nbFuzzTarget_##name(std::string_view input)
