/*
 * Runs weston-debug's proto recorder as a child process that writes into a file in a temporary
 * folder of its own, and reads that file back whole on each call; appIds scans the text for
 * set_app_id requests. The destructor terminates the recorder.
 */
#include "support/WaylandProtocolLog.hpp"

#include <fstream>
#include <iterator>

namespace nb::test {

namespace {

ChildProcess::Options recorderOptions(const std::filesystem::path& file) {
  ChildProcess::Options options;
  options.arguments = {"proto", "-o", file.string()};
  return options;
}

}  // namespace

WaylandProtocolLog::WaylandProtocolLog()
    : file_(folder_.path() / "proto.txt"),
      recorder_("/usr/bin/weston-debug", recorderOptions(file_)) {}

WaylandProtocolLog::~WaylandProtocolLog() {
  recorder_.terminate();
}

std::string WaylandProtocolLog::text() const {
  std::ifstream in(file_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> WaylandProtocolLog::appIds() const {
  std::vector<std::string> out;
  const std::string recorded = text();
  const std::string call = ".set_app_id(\"";
  for (std::size_t at = recorded.find(call); at != std::string::npos;
       at = recorded.find(call, at)) {
    at += call.size();
    // Takes the text up to the next quote; with no quote left, substr clamps and the rest of the
    // recording is taken.
    out.push_back(recorded.substr(at, recorded.find('"', at) - at));
  }
  return out;
}

}  // namespace nb::test
