#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// Answer of the POST that saves a research report.
struct SaveReportResponse {
  std::optional<std::string> id;
  std::optional<bool> success;

  // Throws DecodingError when the document does not have this shape.
  static SaveReportResponse fromJSON(const nlohmann::json& j);
  bool operator==(const SaveReportResponse&) const = default;
};

}  // namespace nb
