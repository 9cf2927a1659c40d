/*
 * Checks how a JSON release manifest becomes the version, notes, date, download address and
 * signature of the linux-x86_64 release, and which text each refused manifest reports. Every
 * document goes straight into parse_release_manifest, and the result is then read either as a
 * manifest or for its error. The table of refusals compares whole messages, so rewording one in
 * the parser means changing its rows here. The last test calls the address check on its own.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace vellum_quills::updater {
namespace {

TEST(UpdaterManifest, ReadsTheLinuxRelease) {
    auto manifest = parse_release_manifest(R"({
    "version": "1.15.0", "notes": "Faster search.\nNew icons.", "pub_date": "2026-12-01T09:00:00Z",
    "platforms": {
      "darwin-aarch64": {"url": "https://example.invalid/mac.tar.gz", "signature": "bWFj"},
      "linux-x86_64": {"url": "https://example.invalid/linux.tar.gz", "signature": "bGludXg="}
    }})");
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good manifest.
    ASSERT_TRUE(manifest) << manifest.error().to_string();
    EXPECT_EQ(manifest->version, "1.15.0");
    // Inside the raw literal above, \n is a backslash and an n, which the JSON parser turns into a
    // line feed; here it already is one.
    EXPECT_EQ(manifest->notes, "Faster search.\nNew icons.");
    EXPECT_EQ(manifest->pub_date, "2026-12-01T09:00:00Z");
    // The mac entry comes first in the document, so simply taking the first platform would fail
    // here.
    EXPECT_EQ(manifest->url, "https://example.invalid/linux.tar.gz");
    EXPECT_EQ(manifest->signature, "bGludXg=");
}

// A missing key and an explicit null must both read as std::nullopt, not as an empty string or an
// error.
TEST(UpdaterManifest, NotesAndDateMayBeMissingOrNull) {
    for (const char* text :
         {R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "https://h/a", "signature": "c2ln"}}})",
          R"({"version": "1.15.0", "notes": null, "pub_date": null,
               "platforms": {"linux-x86_64": {"url": "https://h/a", "signature": "c2ln"}}})"}) {
        SCOPED_TRACE(text);
        auto manifest = parse_release_manifest(text);
        ASSERT_TRUE(manifest) << manifest.error().to_string();
        EXPECT_EQ(manifest->notes, std::nullopt);
        EXPECT_EQ(manifest->pub_date, std::nullopt);
    }
}

TEST(UpdaterManifest, RefusesWhatItCannotTrustOrUse) {
    struct Row {
        const char* name;
        const char* text;
        const char* error;
    };
    // Rows without platforms that still expect a version or notes message fix the order of the
    // checks: both are examined before the platform is looked up. A linux-x86_64 entry that is a
    // string counts as no release, and an empty signature counts as a missing one.
    const Row rows[] = {
        {"not JSON", "<html>Not found</html>", "The update manifest is not valid JSON."},
        {"truncated", R"({"version": "1.15.0", "platf)", "The update manifest is not valid JSON."},
        {"array", R"([{"version": "1.15.0"}])", "The update manifest is not a JSON object."},
        {"no version", R"({"platforms": {}})", "The update manifest names no version."},
        {"number version", R"({"version": 2})", "The update manifest names no version."},
        {"bad version", R"({"version": "1.15"})", "The update manifest's version \"1.15\" is not a semantic version."},
        {"notes not text", R"({"version": "1.15.0", "notes": ["a"]})", "The update manifest's \"notes\" is not text."},
        {"no platforms", R"({"version": "1.15.0"})", "The update manifest offers no release for linux-x86_64."},
        {"other platform only",
         R"({"version": "1.15.0", "platforms": {"darwin-aarch64": {"url": "https://h/a", "signature": "c2ln"}}})",
         "The update manifest offers no release for linux-x86_64."},
        {"platform not an object", R"({"version": "1.15.0", "platforms": {"linux-x86_64": "https://h/a"}})",
         "The update manifest offers no release for linux-x86_64."},
        {"no url", R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"signature": "c2ln"}}})",
         "The linux-x86_64 release has no download address."},
        {"plain http url",
         R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "http://h/a", "signature": "c2ln"}}})",
         "The release download address must use HTTPS: http://h/a"},
        {"no host",
         R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "https:///a", "signature": "c2ln"}}})",
         "The release download address must use HTTPS: https:///a"},
        {"file url",
         R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "file:///tmp/a", "signature": "c2ln"}}})",
         "The release download address must use HTTPS: file:///tmp/a"},
        {"no signature", R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "https://h/a"}}})",
         "The linux-x86_64 release has no signature."},
        {"empty signature",
         R"({"version": "1.15.0", "platforms": {"linux-x86_64": {"url": "https://h/a", "signature": ""}}})",
         "The linux-x86_64 release has no signature."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto manifest = parse_release_manifest(row.text);
        // A wrongly accepted row ends the test here, because the next line needs an error to read.
        ASSERT_FALSE(manifest);
        EXPECT_EQ(manifest.error().to_string(), row.error);
    }
}

// The scheme matches in upper case too, and a numeric host with a port is accepted, but a host
// must follow the slashes and a space in the path is refused.
TEST(UpdaterManifest, AcceptsOnlyHttpsAddresses) {
    EXPECT_TRUE(is_https_address("https://updates.example.invalid/updates/latest.json"));
    EXPECT_TRUE(is_https_address("HTTPS://127.0.0.1:8443/x"));
    EXPECT_FALSE(is_https_address("http://updates.example.invalid/updates/latest.json"));
    EXPECT_FALSE(is_https_address("https://"));
    EXPECT_FALSE(is_https_address("https://host/with space"));
    EXPECT_FALSE(is_https_address("ftp://host/x"));
}

}  // namespace
}  // namespace vellum_quills::updater
