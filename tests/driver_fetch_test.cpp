// The headless program as tests drive it: {"fetch":PATH} lines serve page
// requests from the embedded table, and "plugin:" invoke lines go through the
// access check like a page's calls.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "driver.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The program's output lines after the ready line, as JSON.
std::vector<Json> run_headless(std::vector<std::string> const& lines)
{
    // The third argument turns off exceptions, so a line that is not JSON becomes a discarded
    // value instead of ending the test.
    std::vector<Json> answers;
    for (auto const& line : run_driver(lines).after_ready())
        answers.push_back(Json::parse(line, nullptr, false));
    return answers;
}

// Returns the lowercase hex SHA-256 of the file's bytes, for comparing with the digest the program
// reports.
std::string sha256_of_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Keeps the value under key from each object that has it, in order. Discarded values and other
// non-objects are skipped.
std::vector<Json> with_key(std::vector<Json> const& answers, char const* key)
{
    std::vector<Json> out;
    for (auto const& answer : answers) {
        if (answer.is_object() && answer.contains(key))
            out.push_back(answer.at(key));
    }
    return out;
}

}

TEST(HeadlessDriver, FetchServesEveryFileAndThePageForRoutes)
{
    // sodium_init must succeed before crypto_hash_sha256 is used; a negative result means failure.
    ASSERT_GE(sodium_init(), 0);
    std::vector<std::string> keys;
    // Each regular file becomes a key of a slash and its path relative to the dist folder, written
    // with forward slashes.
    for (auto const& file : fs::recursive_directory_iterator(ZORVIK_WEB_DIST)) {
        if (file.is_regular_file())
            keys.push_back("/" + fs::relative(file.path(), ZORVIK_WEB_DIST).generic_string());
    }
    std::vector<std::string> routes = {"index.html", "/#/tray", "/#/quick-add", "/#/preferences", "/settings"};
    std::vector<std::string> lines;
    // Files are requested with a "./" prefix, but the answer's key is expected without the dot.
    for (auto const& path : keys)
        lines.push_back(Json{{"fetch", "." + path}}.dump());
    for (auto const& path : routes)
        lines.push_back(Json{{"fetch", path}}.dump());

    auto fetched = with_key(run_headless(lines), "fetched");
    // One fetched answer is expected per request, in the order the lines were sent.
    ASSERT_EQ(fetched.size(), keys.size() + routes.size());
    for (std::size_t i = 0; i < fetched.size(); ++i) {
        // The first keys.size() answers are for files; every route afterwards is expected to be
        // served index.html.
        std::string key = i < keys.size() ? keys[i] : "/index.html";
        auto const& f = fetched[i];
        EXPECT_EQ(f.at("key"), key) << f.dump();
        fs::path file = fs::path(ZORVIK_WEB_DIST) / key.substr(1);
        EXPECT_EQ(f.at("size"), fs::file_size(file)) << key;
        EXPECT_EQ(f.at("sha256"), sha256_of_file(file)) << key;
    }
    EXPECT_EQ(fetched[keys.size()].at("mime"), "text/html");
}

TEST(HeadlessDriver, ServiceCommandsGoThroughTheAccessCheck)
{
    auto answers = run_headless({
        R"({"invoke":"plugin:window|title","id":1,"window":"tray"})",
        R"({"invoke":"plugin:window|hide","id":2,"window":"main"})",
        R"({"invoke":"plugin:opener|open_url","id":3,"args":{"url":"file:///etc/passwd"}})",
        R"({"invoke":"plugin:opener|open_url","id":4,"args":{"url":"https://zorvik.app/privacy"}})",
        R"({"invoke":"plugin:app|version","id":5})",
    });
    // Answers are indexed by id because other lines, such as the "opened" line, have no id.
    std::map<int, Json> by_id;
    for (auto const& answer : answers) {
        if (answer.is_object() && answer.contains("id"))
            by_id[answer.at("id").get<int>()] = answer;
    }
    EXPECT_EQ(by_id[1], (Json{{"id", 1}, {"ok", ""}})) << "the hidden tray window has no title";
    // hide from the main window is denied by the access check, and the file URL is refused by the
    // opener.
    EXPECT_EQ(by_id[2], (Json{{"id", 2}, {"err", "Command plugin:window|hide not allowed by ACL"}}));
    EXPECT_EQ(by_id[3], (Json{{"id", 3}, {"err", "Not allowed to open url file:///etc/passwd"}}));
    EXPECT_EQ(by_id[4], (Json{{"id", 4}, {"ok", nullptr}}));
    EXPECT_EQ(by_id[5], (Json{{"id", 5}, {"ok", "0.9.1"}}));
    // Only the https URL was opened, and opening it writes an "opened" line.
    EXPECT_EQ(with_key(answers, "opened"), std::vector<Json>{"https://zorvik.app/privacy"});
}
