#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nb::json_checks {

// What both strict JSON readers (service answers and stored records) share: the wording of
// their DecodingErrors and the checks behind them.

// Parses a whole document with StrictJSON; text that is not exactly one well-formed JSON
// document, that holds a number beyond the range of a double or that is nested deeper than
// StrictJSON::maximumDepth throws DecodingError (never one of the library's own exceptions).
nlohmann::json parse(std::string_view bytes);

// "a string", "an integer", "null"… for error messages.
std::string describe(const nlohmann::json& value);

// Throws DecodingError "Expected <expected> at <path> but found <what>."
[[noreturn]] void mismatch(const std::string& expected, const nlohmann::json& found,
                           const std::string& path);

// The path of a member below `path` ("portfolio.positions"), and of an array element.
std::string memberPath(const std::string& path, std::string_view key);
std::string elementPath(const std::string& path, std::size_t index);

// The value as a 64-bit signed integer when it is a JSON number with an integral value in
// range (also written as 3.0), else none.
std::optional<std::int64_t> exactInteger(const nlohmann::json& value);

}  // namespace nb::json_checks
