/*
 * Creates a uniquely named directory under the system temporary folder and removes it recursively
 * on destruction.
 */
#include "support/TempDir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace nb::test {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the X's in place, so pattern ends up holding the created path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace nb::test
