// Feeds every file of tests/fuzz/corpus/<target>/ (the seeds and the inputs that once broke a
// decoder) through its fuzz target, so that the normal build guards the corpus without a
// fuzzing compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"

namespace nb::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = NB_FUZZ_CORPUS_DIR;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> filesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, EveryCorpusFileKeepsTheInvariant) {
  const std::string& name = GetParam();
  const auto& targets = registeredTargets();
  auto target = std::find_if(targets.begin(), targets.end(),
                             [&](const RegisteredTarget& t) { return t.name == name; });
  ASSERT_NE(target, targets.end());
  const fs::path folder = kCorpus / name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  const std::vector<fs::path> files = filesOf(folder);
  EXPECT_FALSE(files.empty()) << "no seeds in " << folder;
  for (const fs::path& file : files) {
    const std::string input = contents(file);
    try {
      target->function(input);
    } catch (const InvariantBroken& broken) {
      ADD_FAILURE() << file.filename() << ": " << broken.what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << file.filename() << ": unexpected exception: " << e.what();
    }
  }
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const RegisteredTarget& t : registeredTargets()) names.push_back(t.name);
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// Every corpus folder belongs to a target, so that no seeds lie unused under a wrong name.
TEST(FuzzCorpus, EveryFolderNamesATarget) {
  const std::vector<std::string> names = targetNames();
  const std::set<std::string> known(names.begin(), names.end());
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (!entry.is_directory()) continue;
    EXPECT_TRUE(known.contains(entry.path().filename().string())) << entry.path();
  }
}

}  // namespace
}  // namespace nb::fuzz
