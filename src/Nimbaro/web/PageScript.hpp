#pragma once

#include <string>
#include <string_view>

// Building blocks of the small scripts the application runs in dashboard pages around a value
// (a section key, a device token).
namespace nb::pageScript {

// The value with every apostrophe removed, as the page contract has it ("it's" gives "its").
std::string withoutApostrophes(std::string_view value);
// The value as a script string literal (a JSON string: quotes, backslashes and line breaks
// escaped), so no value can end the literal and run as code. Ill-formed UTF-8 is replaced.
std::string stringLiteral(std::string_view value);
// `body` as an immediately invoked function whose every exception is swallowed.
std::string guarded(std::string_view body);

}  // namespace nb::pageScript
