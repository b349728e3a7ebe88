/*
 * Decides whether a downloaded file could run something when opened. It checks cheap signs first:
 * the file name's extension, an exact list of content types, and whether the type derives from a
 * program family in the desktop's type database. Only when none of these match does it read the
 * start of the file. It then asks the desktop's own guess from the name and those bytes, and looks
 * for byte signatures. Any single match makes the file runnable.
 */
#include "Nimbaro/web/RunnableFile.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "platform/foundation/Text.hpp"
#include "platform/ui/ContentType.hpp"

namespace nb {

namespace {

// How much of a file is read to recognise it.
constexpr std::size_t kSniffBytes = 4096;

// Matched as suffixes of the lowercased whole name, so "setup.tar.sh" matches ".sh" but
// "notes.exe.txt" matches nothing.
constexpr std::array<std::string_view, 33> kRunnableExtensions = {
    // launchers
    ".desktop", ".kdelnk", ".directory",
    // scripts
    ".sh", ".bash", ".zsh", ".ksh", ".csh", ".tcsh", ".fish", ".command", ".py", ".pyw", ".pyc",
    ".pl", ".rb", ".php", ".lua", ".tcl",
    // programs
    ".appimage", ".run", ".bin", ".out", ".elf", ".so", ".x86_64", ".exe", ".msi", ".com", ".bat",
    ".cmd", ".jar", ".scr"};

// Compared exactly after bareType(), so an alias not listed here only counts through
// isProgramType()'s family test.
constexpr std::array<std::string_view, 30> kRunnableContentTypes = {
    "application/x-desktop",
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-elf",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/x-shellscript",
    "application/x-sh",
    "text/x-shellscript",
    "text/x-sh",
    "application/x-csh",
    "application/x-zsh",
    "text/x-python",
    "text/x-python3",
    "application/x-python",
    "application/x-python-code",
    "text/x-perl",
    "application/x-perl",
    "text/x-ruby",
    "application/x-ruby",
    "application/x-php",
    "text/x-php",
    "application/x-msdownload",
    "application/x-ms-dos-executable",
    "application/x-msdos-program",
    "application/x-msi",
    "application/vnd.microsoft.portable-executable",
    "application/java-archive",
    "application/x-java-archive",
};

// The families of types the desktop treats as something to run: every program and script type
// of the shared MIME database derives from one of them.
constexpr std::array<std::string_view, 10> kProgramFamilies = {
    "application/x-executable", "text/x-script",           "application/x-shellscript",
    "application/x-desktop",    "application/x-sharedlib", "application/x-ms-dos-executable",
    "application/x-msdownload", "application/x-msi",       "application/x-java-archive",
    "application/vnd.appimage",
};

// Cuts parameters at the first ';', lowercases, and drops spaces and tabs anywhere: "Text/X-Sh ;
// charset=utf-8" becomes "text/x-sh". Without a ';', find() gives npos and the whole string is
// kept.
std::string bareType(std::string_view contentType) {
  std::string type = text::lowercased(contentType.substr(0, contentType.find(';')));
  std::erase_if(type, [](char c) { return c == ' ' || c == '\t'; });
  return type;
}

}  // namespace

bool RunnableFile::isProgramType(std::string_view contentType) {
  const std::string type = bareType(contentType);
  // An empty type (none sent, or only parameters) is never a program type here. JSON is ruled out
  // before the family test because the database files it under a script type.
  if (type.empty() || ContentType::isA(type, "application/json")) return false;
  return std::any_of(
      kProgramFamilies.begin(), kProgramFamilies.end(),
      [&](std::string_view family) { return ContentType::isA(type, std::string(family)); });
}

bool RunnableFile::desktopCallsRunnable(std::string_view fileName, std::string_view firstBytes) {
  // The desktop's guess goes through the same family test as a server-sent type, so the JSON
  // exclusion applies to it too.
  return isProgramType(ContentType::guess(fileName, firstBytes));
}

bool RunnableFile::hasRunnableName(std::string_view fileName) {
  // Lowercased first so "SETUP.EXE" matches ".exe".
  const std::string name = text::lowercased(fileName);
  return std::any_of(kRunnableExtensions.begin(), kRunnableExtensions.end(),
                     [&](std::string_view ext) { return text::endsWith(name, ext); });
}

bool RunnableFile::hasRunnableContentType(std::string_view contentType) {
  const std::string type = bareType(contentType);
  return std::find(kRunnableContentTypes.begin(), kRunnableContentTypes.end(), type) !=
         kRunnableContentTypes.end();
}

bool RunnableFile::hasRunnableContent(std::string_view bytes) {
  if (bytes.starts_with("\x7f"
                        "ELF") ||
      bytes.starts_with("MZ") || bytes.starts_with("#!")) {
    return true;
  }
  // A desktop entry may open with comments and blank lines before its group header.
  for (std::size_t at = bytes.find("[Desktop Entry]"); at != std::string_view::npos;
       at = bytes.find("[Desktop Entry]", at + 1)) {
    // The header counts only at the start of the data or right after a line break; a mid-line
    // occurrence is skipped and the search resumes one character further on.
    if (at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == '\r') return true;
  }
  return false;
}

bool RunnableFile::isRunnable(const std::filesystem::path& file, std::string_view contentType) {
  const std::string name = file.filename().string();
  // These checks need no disk access. The name is taken from the last path component only, so
  // directory names never count.
  if (hasRunnableName(name) || hasRunnableContentType(contentType) || isProgramType(contentType)) {
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened is treated as runnable, as the header promises.
  if (!in) return true;
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Only a stream error counts here. A file shorter than the buffer sets eof and fail but not bad,
  // and goes on to be sniffed.
  if (in.bad()) return true;
  // Trims the zero padding to what was read: a 100-byte file leaves a 100-byte head, so the
  // sniffers never see padding NULs.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return desktopCallsRunnable(name, head) || hasRunnableContent(head);
}

}  // namespace nb
