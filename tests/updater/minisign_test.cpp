/*
 * Checks the minisign verification of downloaded releases: reading a public key, printing its id,
 * and accepting or refusing a signature over given bytes with an expected trusted comment. Keys
 * and signatures are handed over as base64 of the whole minisign text file, so the tests encode
 * file contents first. The fixture loads kept files for the cases of damaged or foreign input,
 * while the release test makes its own key pair and signatures by running minisign and the release
 * script. Refusals are told apart by their error text, so the tests also fix which check reports a
 * fault.
 */
#include "updater/minisign.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/result.h"
#include "panel_core/app_config.h"
#include "updater/manifest.h"
#include "temporary_folder.h"

namespace vellum_quills::updater {
namespace {

// Key pairs and signatures made with Debian's minisign; only the public keys are kept.
std::string data_file(const std::string& name) {
    // A file that cannot be opened reads as an empty string, not as an error, so SetUp has to
    // check that the payload is not empty.
    std::ifstream stream(std::string(VQ_TEST_DATA) + "/updater/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string read_whole_file(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
    // The encoded length counts the closing NUL: 3 bytes need 5 characters, four of text and the
    // NUL. The resize below drops it, or it would stay in the string as data.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

// Copies the bytes, so the result stays valid when the text was a temporary.
std::vector<std::byte> bytes_of(const std::string& text) {
    auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

// Loads the key, payload and signature afresh for each test. A failed ASSERT in SetUp keeps the
// test body from running, so the tests can use the three without checking them again.
class UpdaterMinisign : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 1 when the library is already initialised, as it is for later tests
        // in the same process, and -1 on failure, so a check for 0 would be wrong.
        ASSERT_GE(sodium_init(), 0);
        auto parsed = parse_minisign_public_key(base64(data_file("key.pub")));
        ASSERT_TRUE(parsed) << parsed.error().to_string();
        key = *parsed;
        payload = data_file("payload.txt");
        signature = data_file("payload.txt.minisig");
        // With an empty payload, payload.size() - 1 in the truncation case would wrap round to a
        // huge number.
        ASSERT_FALSE(payload.empty());
    }

    // Encodes the signature file's text and asks for data_comment, so that a test varies just the
    // data and the signature.
    Result<void> verify(const std::string& data, const std::string& signature_file) const {
        return verify_minisign(bytes_of(data), base64(signature_file), key, data_comment);
    }

    static constexpr std::string_view data_comment = "vellum-quills 1.15.0";  // the kept signatures' comment
    MinisignPublicKey key;
    std::string payload;
    std::string signature;
};

TEST_F(UpdaterMinisign, KeyIdIsTheOneMinisignNames) {
    std::string key_file = data_file("key.pub");
    // The line feed after the id makes the whole id match, not merely the start of a longer one.
    EXPECT_NE(key_file.find("minisign public key " + minisign_key_id_text(key.key_id) + "\n"), std::string::npos)
        << key_file;
}

// The id is held lowest byte first and printed in reverse: the bytes 96 13 0E 15 79 30 C9 09
// become 09C93079150E1396, and the leading zero is dropped. The zero of 0E, inside the number,
// stays.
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
    // Each inserted line feed moves the rest along by one, so a step of 77 gives lines of 76
    // characters, with breaks at 76, 153 and so on.
    for (std::size_t at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, "\n");
    wrapped += "\n";
    auto verified = verify_minisign(bytes_of(payload), wrapped, key, data_comment);
    EXPECT_TRUE(verified) << verified.error().to_string();
}

TEST_F(UpdaterMinisign, RefusesChangedOrForeignSignatures) {
    std::string flipped = payload;
    flipped[3] = static_cast<char>(flipped[3] ^ 0x01);
    std::string truncated = payload.substr(0, payload.size() - 1);
    std::string extended = payload + "#";
    std::string other_comment = signature;
    // The new version has the same six characters in length, so nothing but the comment's text
    // differs.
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
    // The changed comment also differs from data_comment, yet its row expects the verification
    // error, so the comment must be verified before its text is compared. A signature by another
    // key is likewise reported with both key ids, not as a mismatch with the file.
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
    // Called directly, because the fixture's verify would encode the text and so make it valid
    // base64.
    auto not_base64 = verify_minisign(bytes_of(payload), "%%%", key, data_comment);
    ASSERT_FALSE(not_base64);
    EXPECT_EQ(not_base64.error().to_string(), "The release signature is not a minisign signature.");
}

// Signatures made at test time, by scripts/sign-release as releases are signed and by minisign with
// other trusted comments; only the one naming the offered release is good for it.
TEST(UpdaterReleaseSignature, TrustedCommentMustNameTheOfferedRelease) {
    testing::TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    std::string archive = dir + "/release.tar.gz";
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a command signs the file.
    std::ofstream(archive, std::ios::binary) << "release bytes";
    // The -W option makes a key without a password, so that neither this command nor the signing
    // stops to ask for one.
    std::string make_key = "minisign -G -W -p '" + dir + "/key.pub' -s '" + dir + "/key.sec' >/dev/null";
    ASSERT_EQ(std::system(make_key.c_str()), 0) << make_key;
    auto key = parse_minisign_public_key(base64(read_whole_file(dir + "/key.pub")));
    ASSERT_TRUE(key) << key.error().to_string();
    EXPECT_EQ(release_signature_comment("1.15.0"), "vellum-quills 1.15.0 linux-x86_64");

    // sign: the shell command's arguments after the archive and the signature file.
    auto sign = [&](const std::string& how) {
        // Each call writes to this same path, so the contents are returned before the next call
        // replaces them.
        std::string signature = dir + "/release.minisig";
        // substr(8) skips "release ", so "release 1.14.0" hands 1.14.0 to the script, between the
        // archive and the signature file. Other values go to minisign unchanged, and an empty one
        // leaves it to write its default comment.
        std::string command = how.starts_with("release ")
                                  ? std::string("'") + VQ_SOURCE_FOLDER + "/scripts/sign-release' '" + dir +
                                        "/key.sec' '" + archive + "' " + how.substr(8) + " '" + signature + "'"
                                  : "minisign -S -s '" + dir + "/key.sec' -m '" + archive + "' -x '" + signature +
                                        "' " + how + " >/dev/null";
        // An ASSERT would return without a value, which a lambda returning a string does not
        // allow.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_whole_file(signature);
    };
    struct Row {
        const char* name;
        std::string how;                     // "release VERSION": scripts/sign-release; else minisign's options
        std::optional<std::string> refused;  // the start of the trusted comment the refusal quotes
    };
    // Texts that include the closing quote and bracket match the quoted comment to its end. The
    // last row stops at "timestamp:" because the rest of minisign's default comment depends on
    // when it signs.
    const Row rows[] = {
        {"the offered release", "release 1.15.0", std::nullopt},
        {"an older version", "release 1.14.0", "vellum-quills 1.14.0 linux-x86_64\")"},
        {"a newer version", "release 1.15.1", "vellum-quills 1.15.1 linux-x86_64\")"},
        {"a version it only starts with", "release 1.15.0.1", "vellum-quills 1.15.0.1 linux-x86_64\")"},
        {"another product", "-t 'quill-vellums 1.15.0 linux-x86_64'", "quill-vellums 1.15.0 linux-x86_64\")"},
        {"another platform", "-t 'vellum-quills 1.15.0 darwin-aarch64'", "vellum-quills 1.15.0 darwin-aarch64\")"},
        {"no platform", "-t 'vellum-quills 1.15.0'", "vellum-quills 1.15.0\")"},
        {"more after the platform", "-t 'vellum-quills 1.15.0 linux-x86_64 beta'",
         "vellum-quills 1.15.0 linux-x86_64 beta\")"},
        {"missing: minisign's own comment", "", "timestamp:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The bytes are those written to the archive and the key is the one that signed it, so
        // just the trusted comment can cause a refusal.
        auto verified = verify_minisign(bytes_of("release bytes"), base64(sign(row.how)), *key,
                                        release_signature_comment("1.15.0"));
        if (!row.refused) {
            EXPECT_TRUE(verified) << verified.error().to_string();
            continue;
        }
        ASSERT_FALSE(verified);
        std::string error = verified.error().to_string();
        EXPECT_TRUE(error.starts_with("The release signature names another release (\"" + *row.refused)) << error;
        EXPECT_TRUE(error.ends_with(", not \"vellum-quills 1.15.0 linux-x86_64\".")) << error;
    }
}

TEST(UpdaterMinisignKey, ReadsTheConfiguredReleaseKey) {
    auto key = parse_minisign_public_key(app_config::UPDATER.public_key);
    EXPECT_TRUE(key) << key.error().to_string();
}

TEST(UpdaterMinisignKey, RefusesWhatIsNotAPublicKey) {
    // The short key line has 32 characters, which decode to 24 bytes, while a minisign public key
    // takes 42: 2 for the algorithm, 8 for the id and 32 for the key itself. The signature file is
    // well-formed base64 with a comment line, but still must not pass as a key.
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
}  // namespace vellum_quills::updater
