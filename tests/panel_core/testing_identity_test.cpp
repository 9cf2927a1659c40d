// The testing build differs from the normal build by its identifier; its update feed may come from
// the build options, and otherwise is the configured one.

#include <gtest/gtest.h>

#include <string_view>

#include "panel_core/app_config.h"

namespace vellum_quills::app_config {
namespace {

TEST(TestingIdentity, CarriesTheTestingIdentifierAndTheChosenFeed) {
    EXPECT_EQ(IDENTIFIER, "local.vellum-quill.testing");
    EXPECT_TRUE(is_testing_identifier(IDENTIFIER));
    EXPECT_TRUE(AUTOMATION_ALLOWED);
    const std::string_view endpoint = VQ_TESTING_UPDATE_ENDPOINT;
    const std::string_view public_key = VQ_TESTING_UPDATE_PUBLIC_KEY;
    if (!endpoint.empty()) EXPECT_EQ(UPDATER.endpoint, endpoint);
    else EXPECT_EQ(UPDATER.endpoint, "https://releases.vellum-quills.invalid/updates/latest.json");
    if (!public_key.empty()) EXPECT_EQ(UPDATER.public_key, public_key);
    else EXPECT_EQ(UPDATER.public_key.size(), 152u);
    EXPECT_EQ(UPDATER.ca_file, std::string_view(VQ_TESTING_UPDATE_CA_FILE));
}

}  // namespace
}  // namespace vellum_quills::app_config
