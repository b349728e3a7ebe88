/*
 * Decodes the save answer through a WireReader: the saved report's id as a string and the success
 * flag as a Boolean.
 */
#include "Nimbaro/service/SaveReportResponse.hpp"

#include "Nimbaro/service/WireReader.hpp"

namespace nb {

SaveReportResponse SaveReportResponse::fromJSON(const nlohmann::json& j) {
  WireReader r(j, "");
  SaveReportResponse out;
  out.id = r.string("id");
  out.success = r.boolean("success");
  return out;
}

}  // namespace nb
