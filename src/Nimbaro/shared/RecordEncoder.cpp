/*
 * Implements the chained setters of RecordEncoder: each writes one member into the object being
 * built and returns the encoder, and take() hands the finished object over. The optional overloads
 * write nothing when the value is absent, so a field is left out rather than written as null.
 * Numbers and dates are checked before they are stored, and a failure becomes EncodingError
 * carrying the member's coding path. bytes() turns a finished document into its stored form.
 */
#include "Nimbaro/shared/RecordEncoder.hpp"

#include <cmath>
#include <stdexcept>

namespace nb {

RecordEncoder::RecordEncoder(std::string codingPath) : path_(std::move(codingPath)) {}

std::string RecordEncoder::pathOf(std::string_view name) const {
  // At the root the name stands alone: pathOf("price") gives "price", and under the path "row" it
  // gives "row.price".
  return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
}

RecordEncoder& RecordEncoder::string(std::string_view name, const std::string& value) {
  // Assigning through operator[] replaces a member of the same name, so writing one name twice
  // keeps the last value.
  object_[std::string(name)] = value;
  return *this;
}

RecordEncoder& RecordEncoder::string(std::string_view name,
                                     const std::optional<std::string>& value) {
  if (value) string(name, *value);
  return *this;
}

RecordEncoder& RecordEncoder::number(std::string_view name, double value) {
  // JSON has no form for these; writing null would lose the field on the way back.
  if (!std::isfinite(value)) {
    // The check runs before anything is stored, so a failed call leaves the object unchanged.
    throw EncodingError("Unable to encode the non-finite number " + std::to_string(value) + " at " +
                        pathOf(name) + " in JSON.");
  }
  object_[std::string(name)] = value;
  return *this;
}

RecordEncoder& RecordEncoder::number(std::string_view name, std::optional<double> value) {
  if (value) number(name, *value);
  return *this;
}

RecordEncoder& RecordEncoder::integer(std::string_view name, std::int64_t value) {
  object_[std::string(name)] = value;
  return *this;
}

RecordEncoder& RecordEncoder::boolean(std::string_view name, std::optional<bool> value) {
  if (value) object_[std::string(name)] = *value;
  return *this;
}

RecordEncoder& RecordEncoder::date(std::string_view name, Date value) {
  try {
    object_[std::string(name)] = value.iso8601();
  } catch (const std::domain_error& e) {
    // Any std::domain_error from iso8601 is rethrown as EncodingError naming the member's path.
    throw EncodingError("Unable to encode the date at " + pathOf(name) + ": " + e.what());
  }
  return *this;
}

RecordEncoder& RecordEncoder::member(std::string_view name, nlohmann::json value) {
  object_[std::string(name)] = std::move(value);
  return *this;
}

Data RecordEncoder::bytes(const nlohmann::json& document) {
  try {
    // nlohmann's dump throws type_error when a string holds invalid UTF-8 under its default error
    // handling; that is the case turned into EncodingError here.
    return dataFromString(document.dump());
  } catch (const nlohmann::json::type_error& e) {
    throw EncodingError(std::string("Unable to encode text that is not UTF-8: ") + e.what());
  }
}

}  // namespace nb
