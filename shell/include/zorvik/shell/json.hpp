#pragma once

// JSON values as the shell hands them to the application: nlohmann's json,
// whose objects keep each key once and yield members in ascending byte order
// of their keys, and whose numbers tell signed, unsigned and floating-point
// values apart. Text from outside is parsed without exceptions; values are
// written by our own compact writer because nlohmann's dump() does not write
// floating-point numbers in the shortest form we need.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvik::shell {

using Json = nlohmann::json;

// How deeply arrays and objects may nest in a text from outside. Copying,
// comparing and writing a value recurse once per level, so a value nested a
// million deep (two megabytes of "[") would overflow the stack; the records
// and Google's resources nest a handful of levels.
inline constexpr std::size_t max_json_depth = 512;

// Parses untrusted text. Gives nothing when the text is not exactly one JSON
// value (with optional surrounding blanks), when a number does not fit a
// double, when a string is not valid UTF-8, or when arrays and objects nest
// deeper than max_json_depth. Never throws.
std::optional<Json> parse_json_text(std::string_view text);

// Whether parse_json_text would accept the text, found without building a
// value: for a large text that is mostly kept as it is, checking costs a few
// instructions a byte where parsing costs well over a hundred.
bool is_json_text(std::string_view text);

// Where the containers near the top of a checked text end, found by the
// checker in its one pass, so that readers of a large text (a message holding
// the task cache) jump over a container instead of walking it once more at
// each level they read. Only containers (arrays and objects with something
// in them) that open within the first outline_levels levels are noted, in
// text order, and no more than max_outline_spans of them: any container
// without a span is walked as before.
inline constexpr std::size_t outline_levels = 5;
inline constexpr std::size_t max_outline_spans = 4096;

struct JsonOutline {
    struct Span {
        // Offsets in text of the opening bracket and of the byte past the
        // closing one.
        std::size_t start;
        std::size_t end;
    };
    // The text the spans were found in; a reader trusts them only for views
    // that lie within it.
    std::string_view text{};
    std::vector<Span> spans{};
};

// As above, also noting the text's outline when it is JSON; when it is not,
// the outline is left empty.
bool is_json_text(std::string_view text, JsonOutline& outline);

// One member of an object in JSON text: the key unescaped, the value's own
// text (no surrounding blanks).
struct JsonMember {
    std::string key;
    std::string_view value;
};

// The members of the object that a checked text (is_json_text) holds, in the
// order written; a key written twice comes twice. Nothing when the text holds
// another kind of value. The values stay views into the text. With the
// outline of the checked text that this text is part of (the whole or one of
// its values), large values are passed over by their spans; the members are
// the same either way.
std::optional<std::vector<JsonMember>> json_object_members(
    std::string_view text, JsonOutline const* outline = nullptr);

// The compact text of a value: no blanks, object members in the value's own
// (ascending key) order, integers in decimal, floating-point numbers in their
// shortest form (see format_shortest_double) and strings escaped as
// append_json_string does. Never fails; a discarded value is written as null.
std::string write_compact_json(Json const& value);
void append_compact_json(std::string& out, Json const& value);

// The text that write_compact_json gives for the value of a checked text
// (is_json_text), found without building the value: for a large text it
// costs a few instructions a byte where parsing and writing cost hundreds.
// A key written twice keeps its last value, as a parse does.
std::string compact_json_text(std::string_view text);
void append_compact_json_text(std::string& out, std::string_view text);

// Appends a string literal: `"` and `\` escaped with a backslash, U+0008,
// U+0009, U+000A, U+000C and U+000D as \b \t \n \f \r, every other byte below
// 0x20 as \u00xx (lower-case hex); everything else, "/" and U+007F and all
// non-ASCII included, is copied unchanged.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal text that reads back as the same double: whole numbers
// below 1e16 with ".0" (1.0, 100.0), other numbers from 1e-5 up to 1e16 in
// plain decimal (1.5, 0.001), everything else in exponent form without a plus
// sign (1e16, 1.5e-7). Non-finite values, which JSON cannot hold, are "null".
std::string format_shortest_double(double value);

// How a value is described in a reading failure: "null", "boolean `true`",
// "integer `-5`", "floating point `1.0`", "string \"a\\\"b\"", "sequence",
// "map".
std::string describe_json_value(Json const& value);

// "invalid type: " + describe_json_value(value) + ", expected " + expected.
std::string invalid_type_text(Json const& value, std::string_view expected);

}
