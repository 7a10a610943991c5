// Any text as a JSON value: parsing never fails loudly, the checker accepts
// exactly what the parser accepts, an object's members read from its text make
// up the parsed object and are the same when read by the checker's outline,
// and a parsed value written compactly parses back to the same value and
// writes back to the same bytes, which are the bytes its text gives when it
// is written compactly without parsing. The first eight bytes, read as a double,
// must come back from their shortest text unchanged.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "harness.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

void check_shortest_double(std::uint8_t const* data, std::size_t size)
{
    double value;
    if (size < sizeof value)
        return;
    std::memcpy(&value, data, sizeof value);
    auto const text = format_shortest_double(value);
    if (!std::isfinite(value)) {
        fuzz::require(text == "null", "a non-finite double is written as null", text);
        return;
    }
    double const back = std::strtod(text.c_str(), nullptr);
    fuzz::require(std::memcmp(&back, &value, sizeof value) == 0, "shortest text reads back as the same double", text);
    double const magnitude = std::fabs(value);
    bool const plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    fuzz::require(plain == (text.find('e') == std::string::npos), "exponent form exactly outside [1e-5, 1e16)", text);
    if (plain && std::trunc(value) == value)
        fuzz::require(text.ends_with(".0"), "a whole number is written with .0", text);
    auto parsed = parse_json_text(text);
    fuzz::require(parsed && parsed->is_number_float() && parsed->get<double>() == value,
        "shortest text is a JSON number of the same value", text);
}

// The members of an object read by the outline of the text it is part of are
// the members walked, view for view, at every level of objects below it.
void check_members_by_outline(std::string_view text, JsonOutline const& outline)
{
    auto const walked = json_object_members(text);
    auto const jumped = json_object_members(text, &outline);
    fuzz::require(walked.has_value() == jumped.has_value(), "the outline finds the same object", text);
    if (!walked)
        return;
    fuzz::require(walked->size() == jumped->size(), "the outline finds as many members", text);
    for (std::size_t i = 0; i < walked->size(); ++i) {
        auto const& a = (*walked)[i];
        auto const& b = (*jumped)[i];
        fuzz::require(a.key == b.key && a.value.data() == b.value.data() && a.value.size() == b.value.size(),
            "the outline finds the same members", text);
        if (a.value.front() == '{')
            check_members_by_outline(a.value, outline);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    check_shortest_double(data, size);
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto value = parse_json_text(text);
    fuzz::require(is_json_text(text) == value.has_value(), "the checker agrees with the parser", text);
    JsonOutline outline;
    fuzz::require(is_json_text(text, outline) == value.has_value(), "the outlining checker agrees too", text);
    fuzz::require(value || outline.spans.empty(), "no outline for what is not JSON", text);
    if (!value)
        return 0;
    // An object's members as the text gives them are the parsed object's
    // members, a key written twice counting with its last value.
    auto members = json_object_members(text);
    fuzz::require(members.has_value() == value->is_object(), "members exactly of an object", text);
    if (members) {
        Json rebuilt = Json::object();
        for (auto const& member : *members) {
            auto member_value = parse_json_text(member.value);
            fuzz::require(member_value.has_value(), "a member's text is a value", member.value);
            rebuilt[member.key] = std::move(*member_value);
        }
        fuzz::require(rebuilt == *value, "the members make up the object", text);
    }
    check_members_by_outline(text, outline);
    for (auto const& span : outline.spans) {
        fuzz::require(span.start < span.end && span.end <= text.size(), "a span lies within the text", text);
        std::string_view const container = text.substr(span.start, span.end - span.start);
        fuzz::require(parse_json_text(container).has_value(), "a span is a whole value", text);
        check_members_by_outline(container, outline);
    }
    auto const written = write_compact_json(*value);
    auto again = parse_json_text(written);
    fuzz::require(again.has_value(), "compact text parses", written);
    fuzz::require(*again == *value, "compact text parses back to the same value", written);
    fuzz::require(write_compact_json(*again) == written, "writing is stable", written);
    fuzz::require(compact_json_text(text) == written, "the text written compactly is its value written", text);
    (void)describe_json_value(*value);
    return 0;
}
