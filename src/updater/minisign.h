#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// `setting` is the base64 text of a minisign public-key file (its untrusted comment line and its key
// line), as the build carries it.
[[nodiscard]] Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting);

// Checks `data` against the base64 text of a minisign signature file: the pre-hashed (BLAKE2b-512)
// Ed25519 signature by `key`, then the global signature over that signature and its trusted comment,
// which must then be exactly `trusted_comment`: a signature is good only for the release it names.
// The error is a sentence for the update dialog.
[[nodiscard]] Result<void> verify_minisign(std::span<const std::byte> data,
                                           std::string_view signature_base64,
                                           const MinisignPublicKey& key,
                                           std::string_view trusted_comment);

// The key id as minisign prints it (upper-case hex digits, no leading zeros).
[[nodiscard]] std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace vellum_quills::updater
