#include <zorvik/shell/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorvik::shell {

namespace {

// Whether the brackets outside strings nest deeper than the limit. Exact for
// valid JSON; for any other text the parser refuses it anyway.
bool nests_deeper_than(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

}

std::optional<Json> parse_json_text(std::string_view text)
{
    // Checked before parsing, so that no deep value is ever built.
    if (nests_deeper_than(text, max_json_depth))
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string format_shortest_double(double value)
{
    if (!std::isfinite(value))
        return "null";
    // to_chars without a precision gives the shortest digits that read back
    // as the same double; we only lay them out differently.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    auto const e_pos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_pos))
        if (c != '.')
            digits.push_back(c);
    int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
    int const length = static_cast<int>(digits.size());
    // Position of the decimal point relative to the first digit.
    int const point = exponent + 1;
    int const trailing = point - length;
    if (trailing >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(trailing), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(point - 1);
    }
    return out;
}

void append_json_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void append_compact_json(std::string& out, Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += format_shortest_double(value.get<double>());
        break;
    case Json::value_t::string:
        append_json_string(out, value.get_ref<std::string const&>());
        break;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (auto const& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            append_compact_json(out, element);
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (auto const& [key, member] : value.items()) {
            if (!first)
                out.push_back(',');
            first = false;
            append_json_string(out, key);
            out.push_back(':');
            append_compact_json(out, member);
        }
        out.push_back('}');
        break;
    }
    case Json::value_t::binary:
        out += "null";
        break;
    }
}

std::string write_compact_json(Json const& value)
{
    std::string out;
    append_compact_json(out, value);
    return out;
}

namespace {

// The quoted form used in descriptions: quote marks, backslashes and control
// characters escaped, everything else as it is.
std::string quoted_for_description(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escape[12];
                std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

}

std::string describe_json_value(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + format_shortest_double(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string " + quoted_for_description(value.get_ref<std::string const&>());
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "null";
    }
}

std::string invalid_type_text(Json const& value, std::string_view expected)
{
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

}
