// The asset provider against the real embedded table: every file of the web
// build and every fall-back of the serving rule, decoded and compared with the
// files the web build wrote.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "core/assets.hpp"
#include <zorvik/embedded.hpp>

namespace fs = std::filesystem;
using namespace zorvik;

namespace {

// The key's leading "/" is dropped before joining, because joining an absolute path would replace
// the web build directory: "/index.html" reads <dist>/index.html; a file that fails to open fails
// the test and yields no bytes.
std::vector<std::uint8_t> read_dist_file(std::string const& key)
{
    std::ifstream in(fs::path(ZORVIK_WEB_DIST) / key.substr(1), std::ios::binary);
    EXPECT_TRUE(in) << key;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Scans every table key for the prefix and suffix; a second match or none at all fails the test
// without stopping it, and the last match (or an empty text) is returned.
std::string only_key(std::string_view prefix, std::string_view suffix)
{
    std::string found;
    for (auto const& entry : context::asset_table().entries) {
        if (entry.key.starts_with(prefix) && entry.key.ends_with(suffix)) {
            EXPECT_TRUE(found.empty()) << "two keys " << found << " and " << entry.key;
            found = std::string(entry.key);
        }
    }
    EXPECT_FALSE(found.empty()) << "no key " << prefix << "*" << suffix;
    return found;
}

// Brotli at quality 11 with a window of 2^22, into a buffer of the encoder's bound plus slack;
// `size` goes in as the capacity and comes out as the real length, to which the buffer is cut.
std::vector<std::uint8_t> compress(std::string_view text)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<std::uint8_t const*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

}

// The directory walk builds keys in the table's form, "/" followed by the generic relative path,
// so the two sets can be compared directly.
TEST(EmbeddedAssets, TableHoldsExactlyTheWebBuildSortedAndCompressed)
{
    std::set<std::string> dist;
    for (auto const& file : fs::recursive_directory_iterator(ZORVIK_WEB_DIST)) {
        if (file.is_regular_file())
            dist.insert("/" + fs::relative(file.path(), ZORVIK_WEB_DIST).generic_string());
    }
    std::set<std::string> keys;
    std::string_view previous;
    std::size_t plain = 0, stored = 0;
    for (auto const& entry : context::asset_table().entries) {
        // A strict less-than proves the keys are both sorted and unique; the first key is compared
        // with an empty view, which any non-empty key exceeds.
        EXPECT_LT(previous, entry.key) << "keys must be sorted for the lookup";
        previous = entry.key;
        keys.insert(std::string(entry.key));
        plain += entry.plain_size;
        stored += entry.compressed.size();
    }
    EXPECT_EQ(keys, dist);
    // For example, 100 KB of text must be stored in under 50 KB.
    EXPECT_LT(stored * 2, plain) << "minified text still compresses to well under half";
    EXPECT_EQ(context::embedded_sizes().plain_bytes, plain);
    EXPECT_EQ(context::embedded_sizes().compressed_bytes, stored);

    // The page, its module script and stylesheet, and the on-demand chunks.
    only_key("/assets/main-", ".js");
    only_key("/assets/main-", ".css");
    ASSERT_TRUE(keys.count("/index.html"));

    // The update client is a chunk of its own that the main script loads on
    // demand, so it must exist and be named by the main script.
    std::string const main_js = only_key("/assets/main-", ".js");
    std::string const update_client = only_key("/assets/index-", ".js");
    // So is the date fields' calendar, which no page needs at its start.
    std::string const calendar = only_key("/assets/DateCalendar-", ".js");
    // Exactly five files: the page, the main script and stylesheet, and the two on-demand chunks.
    EXPECT_EQ(keys.size(), 5u) << "the page, its script and stylesheet, the update client, the calendar";
    auto const script = read_dist_file(main_js);
    std::string const text(script.begin(), script.end());
    // substr(8) drops "/assets/" (8 characters), so the search looks for the chunk's file name as
    // the main script refers to it.
    for (auto const& chunk : { update_client, calendar })
        EXPECT_NE(text.find(chunk.substr(8)), std::string::npos) << chunk << " is not loaded by " << main_js;
    auto const client = read_dist_file(update_client);
    EXPECT_NE(std::string(client.begin(), client.end()).find("plugin:updater|check"), std::string::npos);

    // The two script hashes: the update client's first, then the main script's.
    ASSERT_EQ(context::asset_table().script_hashes.size(), 2u);
    for (auto const& hash : context::asset_table().script_hashes) {
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
        EXPECT_EQ(hash.size(), 53u) << hash;
    }
}

// Every key must decode back to the exact bytes the web build wrote, and the page's "./"-relative
// form of each key must resolve to the same key.
TEST(EmbeddedAssets, EveryKeyServesItsOwnDecodedBytes)
{
    for (auto const& entry : context::asset_table().entries) {
        std::string key(entry.key);
        auto served = shell::serve_asset(context::asset_table(), key);
        ASSERT_TRUE(served) << key << ": " << served.error().message;
        EXPECT_EQ(served->key, key);
        EXPECT_EQ(served->body, read_dist_file(key)) << key;
        // The page's relative references name the same files.
        auto relative = shell::serve_asset(context::asset_table(), "." + key);
        ASSERT_TRUE(relative);
        EXPECT_EQ(relative->key, key);
    }
}

TEST(EmbeddedAssets, RequestsFindTheirFileOrFallBackToThePage)
{
    struct Case {
        std::string request;
        std::string key;
    };
    std::string const main_js = only_key("/assets/main-", ".js");
    std::string const main_css = only_key("/assets/main-", ".css");
    // A query or fragment is ignored, and a request with no matching file (a route, a wrong hashed
    // name, a bare "//") falls back to the page.
    Case const cases[] = {
        {"index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/#/tray", "/index.html"},
        {"/#/quick-add", "/index.html"},
        {"/#/preferences", "/index.html"},
        {"zorvik://localhost/#/tray", "/index.html"},
        {"zorvik://localhost", "/index.html"},
        {"/index.html?x=1#/y", "/index.html"},
        {"/settings", "/index.html"},
        {"/settings/", "/index.html"},
        {"/index", "/index.html"},
        {"/assets/main-WRONGNAME.js", "/index.html"},
        {"//", "/index.html"},
        {main_js + "?v=2", main_js},
        // One leading "/" is dropped and none is put back in front of a path
        // that still begins with one.
        {"/" + main_js, main_js},
        {"zorvik://localhost/" + main_js, main_js},
        {main_css, main_css},
    };
    for (auto const& c : cases) {
        auto served = shell::serve_asset(context::asset_table(), c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->key, c.key) << c.request;
    }
    EXPECT_EQ(shell::serve_asset(context::asset_table(), "/")->mime_type, "text/html");
    EXPECT_EQ(shell::serve_asset(context::asset_table(), main_js)->mime_type, "text/javascript");
    EXPECT_EQ(shell::serve_asset(context::asset_table(), main_css)->mime_type, "text/css");
    // The key function drops exactly one leading "/": "//assets/x.js" gives "/assets/x.js" and
    // "///x" gives "//x".
    EXPECT_EQ(shell::asset_key_for_request("//assets/x.js"), "/assets/x.js");
    EXPECT_EQ(shell::asset_key_for_request("///x"), "//x");
}

TEST(EmbeddedAssets, PageHasTheDocumentTheWindowsExpect)
{
    auto page = shell::serve_asset(context::asset_table(), "/");
    ASSERT_TRUE(page);
    std::string html(page->body.begin(), page->body.end());
    std::string const js = only_key("/assets/main-", ".js").substr(1);
    std::string const css = only_key("/assets/main-", ".css").substr(1);
    std::vector<std::string> in_order = {
        "<!doctype html>",
        "<html lang=\"en\">",
        "<meta charset=\"UTF-8\"",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"",
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'self' "
        "'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; connect-src 'self' https:",
        "<title>Zorvik</title>",
        "<script type=\"module\" crossorigin src=\"./" + js + "\"></script>",
        "<link rel=\"stylesheet\" crossorigin href=\"./" + css + "\">",
        "</head>",
        "<div id=\"root\"></div>",
        "</body>",
    };
    // Each search starts just after the previous match, so a part that is present but out of order
    // fails just as a missing one does.
    std::size_t at = 0;
    for (auto const& part : in_order) {
        auto found = html.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << html;
        at = found + part.size();
    }
}

TEST(AssetProvider, MissingPageAndBrokenStreamsAreErrors)
{
    // "console.log(1)" is 14 bytes, the plain size recorded for the entry; the table has no page,
    // so a route falls back to "/index.html" and fails naming that key.
    auto const script = compress("console.log(1)");
    std::array<shell::EmbeddedAsset, 1> entries{{{"/app.js", script, 14}}};
    shell::AssetTable table{entries, {}};
    auto missing = shell::serve_asset(table, "/#/tray");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "asset not found: /index.html");
    EXPECT_EQ(shell::serve_asset(table, "/app.js")->mime_type, "text/javascript");

    struct Case {
        std::vector<std::uint8_t> stream;
        std::size_t size;
        char const* error;
    };
    auto truncated = script;
    truncated.resize(truncated.size() / 2);
    // The declared size must equal the decoded size: 13 against 14 real bytes is "larger than
    // expected" and 15 is "smaller"; half a stream is "truncated", and these four bytes are
    // refused as invalid.
    Case const cases[] = {
        {script, 13, "Brotli stream is larger than expected"},
        {script, 15, "Brotli stream is smaller than expected"},
        {truncated, 14, "truncated Brotli stream"},
        {{0xff, 0xff, 0xff, 0xff}, 14, "invalid Brotli stream"},
    };
    for (auto const& c : cases) {
        auto decoded = shell::brotli_decompress(c.stream, c.size);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, c.error);
    }
    // A corrupt page reaches the caller as an error that names the key in front of the decoder's
    // message.
    std::array<shell::EmbeddedAsset, 1> corrupt{{{"/index.html", truncated, 14}}};
    EXPECT_EQ(shell::serve_asset({corrupt, {}}, "/").error().message,
        "asset /index.html is corrupt: truncated Brotli stream");
}

TEST(AssetProvider, ContentTypeFromNameThenContent)
{
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        char const* key;
        std::string body;
        char const* mime;
    };
    // A known extension decides, in any case (".HTML"); without one, the body is sniffed, with
    // leading spaces skipped before a doctype, and an unrecognised binary body under ".bin" ends
    // as application/octet-stream.
    Case const cases[] = {
        {"/a.HTML", "", "text/html"},
        {"/x/y.mjs", "", "text/javascript"},
        {"/icon.svg", "", "image/svg+xml"},
        {"/font.woff2", "", "font/woff2"},
        {"/noext", "  <!DOCTYPE html><html>", "text/html"},
        {"/noext", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {"/noext", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        {"/noext", "{\"a\":1}", "application/json"},
        {"/data.bin", "\x01\x02", "application/octet-stream"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::content_type_of(c.key, bytes(c.body)), c.mime) << c.key << " " << c.body;
}
