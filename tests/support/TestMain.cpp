// Entry of every test binary: each process gets its own temporary XDG folders, so tests
// never read or write the user's settings, workspaces or website data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.hpp"
#include "support/ToolkitWarnings.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The GUI test programs (gui_<area>) fail on the toolkit's criticals and warnings.
  if (argc > 0 && std::filesystem::path(argv[0]).filename().string().starts_with("gui_")) {
    nb::test::ToolkitWarnings::failTestsOnThem();
  }
  nb::test::TempDir root("nb-test");
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    std::filesystem::path p = root.path() / name;
    std::filesystem::create_directories(p);
    setenv(name, p.c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
