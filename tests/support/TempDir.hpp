#pragma once

#include <filesystem>
#include <string>

namespace nb::test {

// A fresh directory under the system's temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "nb");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace nb::test
