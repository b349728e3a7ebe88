#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nb {

// An ordered list of HTTP header fields whose names compare without regard to ASCII case.
class HTTPHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  HTTPHeaders() = default;
  HTTPHeaders(std::initializer_list<Field> fields);

  // Replaces every field of that name (any case) with one field; keeps the first one's place.
  void set(std::string_view name, std::string_view value);
  // Appends a field, keeping earlier ones of the same name (for answers with repeated fields).
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  // The first field of that name, any case.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }

  // This list without the fields that `overrides` names (any case), followed by every field of
  // `overrides` in its order.
  HTTPHeaders merged(const HTTPHeaders& overrides) const;

  static bool namesEqual(std::string_view a, std::string_view b);

 private:
  std::vector<Field> fields_;
};

}  // namespace nb
