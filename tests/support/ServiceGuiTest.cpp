/*
 * Starts one LocalService per test suite and points the bundle's service URL at it; teardown stops
 * it.
 */
#include "support/ServiceGuiTest.hpp"

#include "platform/foundation/Bundle.hpp"

namespace nb::test {

void ServiceGuiTest::SetUpTestSuite() {
  service_ = std::make_unique<LocalService>();
  Bundle::main().overrideServiceBaseURL(service_->baseURL());
}

void ServiceGuiTest::TearDownTestSuite() {
  service_.reset();
}

}  // namespace nb::test
