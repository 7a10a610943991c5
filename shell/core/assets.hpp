#pragma once

// The asset provider: the web interface's built files, stored Brotli-compressed
// in the program, and the rule by which every page request is answered from
// them. Backend-free; every backend serves its pages through serve_asset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zorvik/shell/result.hpp>

namespace zorvik::shell {

// One built file: its key ("/" + the path inside the build output) and its
// bytes as one Brotli stream.
struct EmbeddedAsset {
    std::string_view key{};
    std::span<std::uint8_t const> compressed{};
    std::size_t plain_size{0};
};

// The table the embedding build step generates. Entries are sorted by key in
// byte order so that lookups are exact-match binary searches.
struct AssetTable {
    std::span<EmbeddedAsset const> entries{};
    // Content-security-policy hash sources ("'sha256-…'") of the script assets:
    // the update client's first, then the main script's. Nothing applies them
    // while the configuration adds no policy of its own.
    std::span<std::string_view const> script_hashes{};
};

// The exact entry for a key, or nullptr.
EmbeddedAsset const* find_asset(AssetTable const& table, std::string_view key);

// Steps 1 to 3 of the serving rule: the path of the request (a whole URL such
// as "zorvik://localhost/#/tray" or just its path), without query and fragment,
// one trailing "/" removed, "index.html" for the empty path, otherwise one
// leading "/" dropped and one put in front unless the rest still begins with
// one. "/#/tray" gives "/index.html", "./assets/a.js" and "//assets/a.js" give
// "/assets/a.js".
std::string asset_key_for_request(std::string_view request);

struct ServedAsset {
    // The key that answered (after the fall-backs).
    std::string key{};
    std::string mime_type{};
    std::vector<std::uint8_t> body{};
};

// Answers a page request: the key, then the key + ".html", the key +
// "/index.html" and finally "/index.html"; the first present entry is
// decompressed afresh and returned whole.
// Errors: "asset not found: <key>" when none of them exists;
//         "asset <key> is corrupt: <reason>" when its stream does not decode to
//         exactly its recorded size.
Result<ServedAsset> serve_asset(AssetTable const& table, std::string_view request);

// Decodes one whole Brotli stream (RFC 7932) that must yield exactly
// expected_size bytes. Errors: "invalid Brotli stream", "truncated Brotli
// stream", "Brotli stream is larger than expected", "Brotli stream is smaller
// than expected".
Result<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> stream, std::size_t expected_size);

// The content type of a served file: by its extension, and for names without
// a known one by the first bytes (HTML, PNG, SVG, JSON); otherwise
// "application/octet-stream". Text types carry no charset parameter.
std::string content_type_of(std::string_view key, std::span<std::uint8_t const> body);

}
