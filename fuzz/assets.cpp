// Any request path or address a page could ask for, through the serving rule
// against the embedded table of this build. The answer is always one of the
// table's own files, whole: the derived key or its first present fall-back
// (".html", "/index.html", then the page), never anything outside the table,
// and a request never fails while the page is in the table.

#include <zorvik/embedded.hpp>

#include "harness.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

// The plain bytes of every entry, decoded once, to compare answers with.
std::vector<std::vector<std::uint8_t>> const& plain_entries()
{
    static auto const plain = [] {
        std::vector<std::vector<std::uint8_t>> out;
        for (auto const& entry : context::asset_table().entries) {
            auto body = brotli_decompress(entry.compressed, entry.plain_size);
            fuzz::require(body.ok(), "an embedded entry decodes", entry.key);
            out.push_back(std::move(*body));
        }
        return out;
    }();
    return plain;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const& table = context::asset_table();
    auto const& plain = plain_entries();
    std::string const request(reinterpret_cast<char const*>(data), size);

    auto const key = asset_key_for_request(request);
    fuzz::require(key.starts_with('/'), "a key begins with one slash", key);
    fuzz::require(key.find_first_of("?#") == std::string::npos, "a key carries no query or fragment", key);

    auto served = serve_asset(table, request);
    fuzz::require(served.ok(), "a table with the page answers every request", request);

    std::string const candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    std::string const* first_present = nullptr;
    for (auto const& candidate : candidates)
        if (find_asset(table, candidate)) {
            first_present = &candidate;
            break;
        }
    fuzz::require(first_present && served->key == *first_present, "the first present fall-back answers", request);

    auto const* entry = find_asset(table, served->key);
    fuzz::require(entry != nullptr, "the answer is an entry of the table", served->key);
    auto const index = static_cast<std::size_t>(entry - table.entries.data());
    fuzz::require(served->body == plain[index], "the answer is the whole entry", served->key);
    fuzz::require(served->mime_type == content_type_of(served->key, served->body)
            && served->mime_type.find(';') == std::string::npos,
        "the type is the entry's own, without parameters", served->mime_type);
    return 0;
}
