#include "updater/minisign.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/result.h"
#include "panel_core/app_config.h"

namespace vellum_quills::platform {
namespace {

// Key pairs and signatures made with Debian's minisign; only the public keys are kept.
std::string data_file(const std::string& name) {
    std::ifstream stream(std::string(VQ_TEST_DATA) + "/updater/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::vector<std::byte> bytes_of(const std::string& text) {
    auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

class UpdaterMinisign : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        auto parsed = parse_minisign_public_key(base64(data_file("key.pub")));
        ASSERT_TRUE(parsed) << parsed.error().to_string();
        key = *parsed;
        payload = data_file("payload.txt");
        signature = data_file("payload.txt.minisig");
        ASSERT_FALSE(payload.empty());
    }

    Result<void> verify(const std::string& data, const std::string& signature_file) const {
        return verify_minisign(bytes_of(data), base64(signature_file), key);
    }

    MinisignPublicKey key;
    std::string payload;
    std::string signature;
};

TEST_F(UpdaterMinisign, KeyIdIsTheOneMinisignNames) {
    std::string key_file = data_file("key.pub");
    EXPECT_NE(key_file.find("minisign public key " + minisign_key_id_text(key.key_id) + "\n"), std::string::npos)
        << key_file;
}

TEST(UpdaterMinisignKeyId, PrintsLikeMinisignWithoutLeadingZeros) {
    EXPECT_EQ(minisign_key_id_text({0x96, 0x13, 0x0E, 0x15, 0x79, 0x30, 0xC9, 0x09}), "9C93079150E1396");
    EXPECT_EQ(minisign_key_id_text({0xDC, 0x35, 0xEA, 0x1D, 0x42, 0xA3, 0x16, 0x1C}), "1C16A3421DEA35DC");
}

TEST_F(UpdaterMinisign, AcceptsTheSignedFile) {
    auto verified = verify(payload, signature);
    EXPECT_TRUE(verified) << verified.error().to_string();
}

TEST_F(UpdaterMinisign, AcceptsSignatureBase64WrappedIntoLines) {
    std::string wrapped = base64(signature);
    for (std::size_t at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, "\n");
    wrapped += "\n";
    auto verified = verify_minisign(bytes_of(payload), wrapped, key);
    EXPECT_TRUE(verified) << verified.error().to_string();
}

TEST_F(UpdaterMinisign, RefusesChangedOrForeignSignatures) {
    std::string flipped = payload;
    flipped[3] = static_cast<char>(flipped[3] ^ 0x01);
    std::string truncated = payload.substr(0, payload.size() - 1);
    std::string extended = payload + "#";
    std::string other_comment = signature;
    other_comment.replace(other_comment.find("1.15.0"), 6, "9.99.9");
    auto other = parse_minisign_public_key(base64(data_file("other.pub")));
    ASSERT_TRUE(other);
    std::string other_key_id = minisign_key_id_text(other->key_id);

    struct Row {
        const char* name;
        std::string data;
        std::string signature;
        std::string error;
    };
    const Row rows[] = {
        {"one bit changed", flipped, signature, "The release signature does not match the downloaded file."},
        {"truncated download", truncated, signature, "The release signature does not match the downloaded file."},
        {"bytes appended", extended, signature, "The release signature does not match the downloaded file."},
        {"empty download", "", signature, "The release signature does not match the downloaded file."},
        {"another key", payload, data_file("payload.txt.other.minisig"),
         "The release was signed by another key (" + other_key_id + "), not the update key (" +
             minisign_key_id_text(key.key_id) + ")."},
        {"trusted comment changed", payload, other_comment,
         "The trusted comment of the release signature does not verify."},
        {"legacy form", payload, data_file("payload.txt.legacy.minisig"),
         "The release signature uses a signature form that is not accepted."},
        {"truncated signature", payload, signature.substr(0, signature.size() / 2),
         "The release signature is not a minisign signature."},
        {"not a signature", payload, "<html>Not found</html>", "The release signature is not a minisign signature."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto verified = verify(row.data, row.signature);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().to_string(), row.error);
    }
    auto not_base64 = verify_minisign(bytes_of(payload), "%%%", key);
    ASSERT_FALSE(not_base64);
    EXPECT_EQ(not_base64.error().to_string(), "The release signature is not a minisign signature.");
}

TEST(UpdaterMinisignKey, ReadsTheConfiguredReleaseKey) {
    auto key = parse_minisign_public_key(app_config::UPDATER.public_key);
    EXPECT_TRUE(key) << key.error().to_string();
}

TEST(UpdaterMinisignKey, RefusesWhatIsNotAPublicKey) {
    const std::string rows[] = {
        "",
        "not base64!",
        base64("untrusted comment: minisign public key 0000\n"),
        base64("untrusted comment: x\nRWQ3foJZnMkUsEdgt9uHsy/q1q73InqZ\n"),  // key line too short
        base64(data_file("payload.txt.minisig")),
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row);
        auto key = parse_minisign_public_key(row);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error().to_string(), "The update public key is not a minisign public key.");
    }
}

}  // namespace
}  // namespace vellum_quills::platform
