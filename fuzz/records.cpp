// Any JSON value through the three record readers. A read either fails with
// a text or gives a record; a record written by its writer is compact JSON
// that reads back to an equal record.

#include "harness.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

template<typename T>
void check_reader(
    Json const& value, Result<T> (*read)(Json const&), std::string (*write)(T const&), char const* name, bool has_map)
{
    auto record = read(value);
    if (!record) {
        fuzz::require(!record.error().message.empty(), "a refusal carries a text", name);
        return;
    }
    auto const written = write(*record);
    auto const parsed = fuzz::parsed_or_die(written, "a written record is JSON");
    auto again = read(parsed);
    fuzz::require(again.ok(), "a written record reads back", written);
    auto const rewritten = write(*again);
    // The map of a cache may yield its entries in another order, so records
    // are compared as parsed values; the texts themselves must be compact.
    fuzz::require(fuzz::parsed_or_die(rewritten, "a rewritten record is JSON") == parsed,
        "a written record reads back equal", written);
    fuzz::require(written.size() == rewritten.size(), "a record's text has one length", written);
    if (!has_map)
        fuzz::require(rewritten == written, "a record without a map writes the same bytes again", written);
}


// The cache read from its text: the same refusal text as from its value, or
// a cache with the same sequences, byte for byte.
void check_cache_from_text(std::string_view text, Json const& value)
{
    auto const from_text = cache_data_from_text(text);
    auto const from_value = cache_data_from_json(value);
    fuzz::require(from_text.ok() == from_value.ok(), "text and value read alike", text);
    // Read by the checker's outline, the text gives the very same record.
    JsonOutline outline;
    fuzz::require(is_json_text(text, outline), "a parsed text is checked", text);
    auto const outlined = cache_data_from_text(text, &outline);
    fuzz::require(outlined.ok() == from_text.ok(), "text read alike by its outline", text);
    if (!from_value) {
        fuzz::require(from_text.error().message == from_value.error().message, "one refusal text", text);
        fuzz::require(outlined.error().message == from_text.error().message, "one refusal text by the outline", text);
        return;
    }
    auto const written = cache_data_to_json(*from_text);
    // Entry by entry: two maps of different seeds cannot be compared whole.
    bool same = outlined->task_lists == from_text->task_lists && outlined->last_sync == from_text->last_sync
        && outlined->tasks.size() == from_text->tasks.size();
    for (auto const& [id, tasks] : from_text->tasks) {
        auto const it = outlined->tasks.find(id);
        same = same && it != outlined->tasks.end() && it->second == tasks;
    }
    fuzz::require(same, "the same cache by the outline", text);
    fuzz::require(fuzz::parsed_or_die(written, "a cache read from text writes JSON")
            == fuzz::parsed_or_die(cache_data_to_json(*from_value), "a cache writes JSON"),
        "a cache read from text is the cache read from its value", written);
    // Down to the bytes of each sequence: both readers hold the record's form.
    same = from_text->task_lists == from_value->task_lists && from_text->tasks.size() == from_value->tasks.size();
    for (auto const& [id, tasks] : from_value->tasks) {
        auto const it = from_text->tasks.find(id);
        same = same && it != from_text->tasks.end() && it->second == tasks;
    }
    fuzz::require(same, "a cache read from text holds the texts of the cache read from its value", text);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto value = parse_json_text(text);
    if (!value)
        return 0;
    check_cache_from_text(text, *value);
    check_reader(*value, cache_data_from_json, cache_data_to_json, "CacheData", true);
    check_reader(*value, auth_data_from_json, auth_data_to_json, "AuthData", false);
    check_reader(*value, preferences_from_json, preferences_to_json, "Preferences", false);
    return 0;
}
