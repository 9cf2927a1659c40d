/*
 * Reads minisign public keys and checks minisign signatures with libsodium. Both arrive as base64
 * around a whole text file whose lines hold base64 again, so each is decoded twice: the outer
 * layer skips line breaks, the inner one accepts none. A parsed key supplies the id and key bytes
 * that verification compares and uses. Verification goes from the file's shape to the key id, the
 * data's signature and the comment's signature, and only then compares the comment's text, so that
 * text counts only once it is known to be signed.
 */
#include "updater/minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "common/result.h"

namespace vellum_quills::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr const char* wrapping = "\r\n";

// `ignore` lets the outer base64 texts be wrapped the way `base64` wraps its output.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* ignore = nullptr) {
    // Four characters give three bytes, and the extra 3 cover the remainder that the division
    // drops: 10 characters get 10 / 4 * 3 + 3 = 9 bytes of room and need at most 7.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Because `end` is passed, libsodium stops at the first character it cannot decode without
    // calling that a failure. Comparing `end` with the end of the text is what refuses trailing
    // characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), ignore, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// Lines of a minisign file; a final line feed does not start another line, and CR LF endings are accepted.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, so the decoded file must outlive them. A blank line between
    // others is kept and counts towards the number of lines the callers require.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A repeated `sodium_init` returns 1, not an error, so this can run before each use; only a
// negative result is a failure.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
    // minisign stores the id little-endian and prints it as one 64-bit number, without leading zeros,
    // so the text here matches what `minisign` shows for the key.
    std::uint64_t number = 0;
    // Walking from the last byte to the first makes the last one the most significant: 01 02
    // followed by six zero bytes becomes 0x201 and prints as "201".
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) number = number << 8 | *byte;
    return fmt::format("{:X}", number);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting) {
    constexpr const char* invalid = "The update public key is not a minisign public key.";
    if (!ensure_sodium()) return fail("The signature library could not be initialised.");
    auto file = decode_base64(setting, wrapping);
    if (!file) return fail(invalid);
    std::string_view text{reinterpret_cast<const char*>(file->data()), file->size()};
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return fail(invalid);
    auto key_line = decode_base64(lines[1]);
    // The 42 bytes are two algorithm letters, the 8-byte key id at offset 2 and the 32-byte key at
    // offset 10. The size is tested first, which keeps the indexing here and both copies below in
    // range.
    if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
        return fail(invalid);
    }
    MinisignPublicKey key;
    std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(key_line->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<void> verify_minisign(std::span<const std::byte> data, std::string_view signature_base64,
                             const MinisignPublicKey& key, std::string_view trusted_comment) {
    constexpr const char* malformed = "The release signature is not a minisign signature.";
    if (!ensure_sodium()) return fail("The signature library could not be initialised.");
    auto file = decode_base64(signature_base64, wrapping);
    if (!file) return fail(malformed);
    std::string_view text{reinterpret_cast<const char*>(file->data()), file->size()};
    auto lines = lines_of(text);
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature. `trusted_prefix` ends in a space, so cutting it off later leaves exactly the
    // comment's text.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return fail(malformed);
    }
    auto signature = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    // The signature line holds two letters, the 8-byte key id and the 64 signature bytes, 74 in
    // all; the global signature is 64 bytes with nothing in front.
    if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES || !global_signature ||
        global_signature->size() != crypto_sign_BYTES) {
        return fail(malformed);
    }
    // Only the pre-hashed form: the legacy form signs the raw bytes, which minisign itself no longer makes.
    if ((*signature)[0] != 'E' || (*signature)[1] != 'D') {
        return fail("The release signature uses a signature form that is not accepted.");
    }
    std::array<std::uint8_t, 8> key_id{};
    std::copy_n(signature->begin() + 2, key_id.size(), key_id.begin());
    // Neither signature below covers the id, so a match proves nothing by itself. A mismatch ends
    // here with both ids in the message instead of as a failed signature.
    if (key_id != key.key_id) {
        return fail(fmt::format("The release was signed by another key ({}), not the update key ({}).",
                                           minisign_key_id_text(key_id), minisign_key_id_text(key.key_id)));
    }
    const std::uint8_t* signature_bytes = signature->data() + 10;

    // The signature is over this 64-byte digest, not over the data itself. BLAKE2b mixes the
    // output length into the hash, so a shorter digest would be a different value, not a prefix of
    // this one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    static_assert(crypto_generichash_BYTES_MAX == 64, "minisign pre-hashes with BLAKE2b-512");
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data()) != 0) {
        return fail("The release signature does not match the downloaded file.");
    }

    auto comment = lines[2].substr(trusted_prefix.size());
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix or line ending. That ties the comment to this signature, so one copied from another
    // release's signature file fails here.
    std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return fail("The trusted comment of the release signature does not verify.");
    }
    // A validly signed older release offered as a newer one would otherwise install: a downgrade.
    if (comment != trusted_comment) {
        return fail(fmt::format("The release signature names another release (\"{}\"), not \"{}\".", comment,
                                trusted_comment));
    }
    return {};
}

}  // namespace vellum_quills::updater
