#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"

namespace nb {

// Opens addresses and files with the user's default applications (the browser for web
// addresses, the registered handler for other schemes and file types). Main thread.
class Workspace {
 public:
  // What was opened while recording (tests).
  struct Opened {
    enum class Kind { url, file };
    Kind kind;
    std::string target;  // the URL's text, or the file path
    bool operator==(const Opened&) const = default;
  };

  static Workspace& shared();

  // Hands the address to its default handler. False when nothing can open it or launching
  // failed (the reason is logged). While recording, records it and returns true.
  bool openURL(const URL& url);
  // The addresses that something from outside (a web page) may have handed to other
  // programs: http and https with a host after "//", mailto with a recipient (before "?" or
  // in a "to" field); never one with a backslash (browsers read it as "/"), a blank or a
  // control character, nor one GLib's URI parser refuses, so "http:/\host",
  // "https:no-slashes", "mailto:?subject=x" and "http://.%BAM" are refused.
  static bool canHandOver(const URL& url);
  // Links of `scheme` (any case) go straight to `open` in this process, posted on the main
  // executor, instead of through the desktop's handler, which for our own scheme would only
  // start a second instance to hand them back. Recordings still see them first.
  void setOwnScheme(const std::string& scheme, std::function<void(const URL&)> open);

  // Opens a local file (an absolute path) with its default application; false when the file
  // does not exist or nothing opened it.
  bool openFile(const std::string& path);

  // While a Recording lives, opens are recorded instead of launched (tests, the run command's
  // dry runs). Recordings nest; the innermost one sees the opens.
  class Recording {
   public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    const std::vector<Opened>& opened() const { return opened_; }
    void clear() { opened_.clear(); }

   private:
    friend class Workspace;
    std::vector<Opened> opened_;
    Recording* previous_;
  };

 private:
  Workspace() = default;
  Recording* recording_ = nullptr;
  std::map<std::string, std::function<void(const URL&)>> ownSchemes_;
};

}  // namespace nb
