/*
 * Answers page requests from embedded, Brotli-compressed build files, returned decoded with a
 * content type. serve_asset drives the path: asset_key_for_request turns the request into a key,
 * find_asset binary-searches the sorted table for it and for each fall-back, brotli_decompress
 * inflates the hit to exactly its recorded size, and content_type_of picks the type from the
 * extension or from the first bytes. Each request decodes its asset afresh.
 */
#include "assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <brotli/decode.h>

namespace zorvik::shell {

// lower_bound needs the entries sorted by key in byte order. It finds the first entry not less
// than the key, which is a hit only when the two are equal.
EmbeddedAsset const* find_asset(AssetTable const& table, std::string_view key)
{
    auto const& entries = table.entries;
    auto found = std::lower_bound(entries.begin(), entries.end(), key,
        [](EmbeddedAsset const& entry, std::string_view k) { return entry.key < k; });
    if (found == entries.end() || found->key != key)
        return nullptr;
    return &*found;
}

namespace {

// The path part of a request: a whole URL loses its scheme and authority, and
// every request loses its query and fragment.
std::string_view request_path(std::string_view request)
{
    if (auto scheme_end = request.find("://"); scheme_end != std::string_view::npos) {
        auto rest = request.substr(scheme_end + 3);
        auto path_start = rest.find_first_of("/?#");
        request = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
    }
    if (auto end = request.find_first_of("?#"); end != std::string_view::npos)
        request = request.substr(0, end);
    return request;
}

}

std::string asset_key_for_request(std::string_view request)
{
    std::string_view path = request_path(request);
    // References in the page are relative ("./assets/..."); against the root
    // they name the same files as "/assets/...".
    while (path.starts_with("./"))
        path.remove_prefix(2);
    if (path.ends_with('/'))
        path.remove_suffix(1);
    // Reached for "/" and for a whole URL without a path, so the root serves the main page.
    if (path.empty())
        return "/index.html";
    if (path.starts_with('/'))
        path.remove_prefix(1);
    // Only one leading "/" was dropped, so "//assets/x.js" still begins with
    // one and keeps it: its key is "/assets/x.js", not "//assets/x.js".
    if (path.starts_with('/'))
        return std::string(path);
    return "/" + std::string(path);
}

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> stream, std::size_t expected_size)
{
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder)
        return make_error("out of memory for the Brotli decoder");

    // One byte more than recorded, so that a stream which yields more than
    // the recorded size shows itself instead of being cut off silently.
    std::vector<std::uint8_t> out(expected_size + 1);
    std::uint8_t const* next_in = stream.data();
    std::size_t available_in = stream.size();
    std::uint8_t* next_out = out.data();
    std::size_t available_out = out.size();
    // A single call decodes the whole stream because all input and the whole output buffer are
    // given at once. The decoder is destroyed before the result is judged.
    BrotliDecoderResult state
        = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    BrotliDecoderDestroyInstance(decoder);

    std::size_t produced = out.size() - available_out;
    switch (state) {
    // Input left over after success means trailing bytes. With expected_size 10, producing 11
    // bytes is "larger" and 9 is "smaller"; exactly 10 passes, and the resize drops the spare
    // byte.
    case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0)
            return make_error("invalid Brotli stream");
        if (produced > expected_size)
            return make_error("Brotli stream is larger than expected");
        if (produced < expected_size)
            return make_error("Brotli stream is smaller than expected");
        out.resize(expected_size);
        return out;
    // The stream wanted more than expected_size + 1 bytes.
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        return make_error("Brotli stream is larger than expected");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return make_error("truncated Brotli stream");
    default:
        return make_error("invalid Brotli stream");
    }
}

namespace {

struct KnownType {
    std::string_view extension;
    std::string_view mime;
};

// Compared with the lowercased extension in order; the first equal entry wins.
constexpr std::array k_known_types{
    KnownType{".html", "text/html"},
    KnownType{".htm", "text/html"},
    KnownType{".js", "text/javascript"},
    KnownType{".mjs", "text/javascript"},
    KnownType{".css", "text/css"},
    KnownType{".json", "application/json"},
    KnownType{".map", "application/json"},
    KnownType{".svg", "image/svg+xml"},
    KnownType{".png", "image/png"},
    KnownType{".jpg", "image/jpeg"},
    KnownType{".jpeg", "image/jpeg"},
    KnownType{".gif", "image/gif"},
    KnownType{".webp", "image/webp"},
    KnownType{".ico", "image/vnd.microsoft.icon"},
    KnownType{".woff", "font/woff"},
    KnownType{".woff2", "font/woff2"},
    KnownType{".ttf", "font/ttf"},
    KnownType{".otf", "font/otf"},
    KnownType{".wasm", "application/wasm"},
    KnownType{".txt", "text/plain"},
};

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Only the first 512 bytes are examined. The PNG signature is checked on raw bytes. The text
// checks look at up to 64 lowercased characters after leading whitespace, and an XML declaration
// counts as SVG only if "<svg" appears within those 512 bytes. An empty or all-whitespace body is
// "application/octet-stream".
std::string_view sniff(std::span<std::uint8_t const> body)
{
    std::string_view text(reinterpret_cast<char const*>(body.data()), std::min<std::size_t>(body.size(), 512));
    constexpr std::string_view png_magic("\x89PNG\r\n\x1a\n", 8);
    if (text.starts_with(png_magic))
        return "image/png";
    auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return "application/octet-stream";
    std::string head = lower(text.substr(start, 64));
    if (head.starts_with("<!doctype html") || head.starts_with("<html"))
        return "text/html";
    if (head.starts_with("<svg") || (head.starts_with("<?xml") && lower(text).find("<svg") != std::string::npos))
        return "image/svg+xml";
    if (head.starts_with("{") || head.starts_with("["))
        return "application/json";
    return "application/octet-stream";
}

}

// The extension comes from the last path segment, after its last dot. "/assets/App.JS" gives ".js"
// and "text/javascript", while "/LICENSE" or an unknown ".xyz" falls through to sniffing.
std::string content_type_of(std::string_view key, std::span<std::uint8_t const> body)
{
    auto slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) {
        std::string extension = lower(name.substr(dot));
        for (auto const& known : k_known_types) {
            if (known.extension == extension)
                return std::string(known.mime);
        }
    }
    return std::string(sniff(body));
}

Result<ServedAsset> serve_asset(AssetTable const& table, std::string_view request)
{
    std::string key = asset_key_for_request(request);
    // For "/about" the candidates are "/about", "/about.html", "/about/index.html" and
    // "/index.html", so an unknown path ends at the main page when it exists.
    std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};
    for (auto const& candidate : candidates) {
        EmbeddedAsset const* asset = find_asset(table, candidate);
        if (!asset)
            continue;
        auto body = brotli_decompress(asset->compressed, asset->plain_size);
        // A corrupt entry ends the search with an error rather than trying the later candidates.
        if (!body)
            return make_error("asset " + candidate + " is corrupt: " + body.error().message);
        std::string mime = content_type_of(candidate, *body);
        return ServedAsset{candidate, std::move(mime), std::move(*body)};
    }
    return make_error("asset not found: " + key);
}

}
