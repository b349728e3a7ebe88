#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nb {

// Body of the POST that saves a research report.
struct SaveReportRequest {
  struct Message {
    std::string role;
    std::string content;

    nlohmann::ordered_json toJSON() const;
    bool operator==(const Message&) const = default;
  };

  std::string user_id;
  std::string ticker;
  std::string title;
  std::string content;
  std::string kind;
  // Left out of the body when absent; an empty list is written as [].
  std::optional<std::vector<Message>> messages;

  nlohmann::ordered_json toJSON() const;
  bool operator==(const SaveReportRequest&) const = default;
};

}  // namespace nb
