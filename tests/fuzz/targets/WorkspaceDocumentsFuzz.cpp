// A workspace document either reads or fails with DecodingError. What it reads is written
// again without failing, and that writing reads back as the same payload, byte for byte the
// same when written once more: a document that loads once also loads after the next save.
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/EncodingError.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/foundation/Data.hpp"

NB_FUZZ_TARGET(workspace_documents) {
  using nb::WorkspaceStore;
  WorkspaceStore::Payload payload;
  try {
    payload = WorkspaceStore::decode(nb::dataFromString(std::string(input)));
  } catch (const nb::DecodingError&) {
    return;
  }
  nb::Data written;
  try {
    written = WorkspaceStore::encode(payload);
  } catch (const nb::EncodingError& e) {
    NB_FUZZ_EXPECT(false, std::string("a document that was read cannot be saved: ") + e.what());
  }
  WorkspaceStore::Payload back;
  try {
    back = WorkspaceStore::decode(written);
  } catch (const nb::DecodingError& e) {
    NB_FUZZ_EXPECT(false, std::string("the saved document is unreadable: ") + e.what() + " in " +
                              nb::fuzz::escaped(nb::stringFromData(written)));
  }
  NB_FUZZ_EXPECT(back == payload, "read back differently: " + nb::fuzz::escaped(input));
  NB_FUZZ_EXPECT(WorkspaceStore::encode(back) == written, "written differently the second time");
}
