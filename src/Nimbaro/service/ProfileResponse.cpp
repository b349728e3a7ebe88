/*
 * Decodes the profile answer through a WireReader: user id and email as strings, the admin flag as
 * a Boolean.
 */
#include "Nimbaro/service/ProfileResponse.hpp"

#include "Nimbaro/service/WireReader.hpp"

namespace nb {

ProfileResponse ProfileResponse::fromJSON(const nlohmann::json& j) {
  WireReader r(j, "");
  ProfileResponse out;
  out.user_id = r.string("user_id");
  out.email = r.string("email");
  out.is_admin = r.boolean("is_admin");
  return out;
}

}  // namespace nb
