// The URL Standard's basic URL parser for URLs of non-special schemes, state
// by state, without a base URL and without a state override: the scheme, the
// authority (user information, host, port), the path, the query and the
// fragment. The sign-in callback's rule rests on reading the host and path as
// the browser does, so that no spelling of the callback ("zorvik://a@oauth/",
// "zorvik://oauth:99/") reads as another URL here.

#include "url_reader.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace zorvik {

namespace {

// Reads a URL of a non-special scheme into UrlParts and writes parts back as text. read_url cleans
// the input and reads the scheme, then takes one of three ways: "//" leads to
// read_authority_and_rest (user information, read_host, port, then read_path), a lone "/" goes
// straight to read_path, and anything else becomes a single opaque path segment. Each way ends in
// read_query_and_fragment. Every part is percent-encoded through append_encoded with the set that
// part needs, and a failed read gives nullopt rather than partial parts. url_pathname and
// serialize_url turn the parts back into text.
constexpr std::size_t k_end = std::string_view::npos;

bool is_ascii_alpha(char c)
{
    // std::isalpha may accept bytes above 0x7f under some locales; the second test keeps only
    // ASCII letters.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80;
}
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c)
{
    if (is_ascii_digit(c))
        return c - '0';
    // Only called after is_ascii_hex has passed, so a letter maps to 10 to 15: 'C' lowers to 'c',
    // 'c' - 'a' is 2, and 2 + 10 gives 12.
    return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// The Standard's percent-encode sets, each a superset of the one before.
enum class EncodeSet { c0_control, fragment, query, path, userinfo };

bool in_set(unsigned char byte, EncodeSet set)
{
    // Controls, DEL and every non-ASCII byte are encoded in every set; the switch only decides the
    // printable characters.
    if (byte < 0x20 || byte > 0x7e)
        return true;
    char const c = static_cast<char>(byte);
    switch (set) {
    case EncodeSet::c0_control:
        return false;
    case EncodeSet::fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::path:
        return in_set(byte, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
        // The range '[' to '^' covers '[', '\', ']' and '^'.
        return in_set(byte, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@'
            || (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

void append_encoded(std::string& out, char c, EncodeSet set)
{
    static constexpr char k_hex[] = "0123456789ABCDEF";
    auto const byte = static_cast<unsigned char>(c);
    if (!in_set(byte, set)) {
        out.push_back(c);
        return;
    }
    // A byte 0x0A becomes "%0A": the high nibble 0 and the low nibble A index the upper-case
    // table.
    out.push_back('%');
    out.push_back(k_hex[byte >> 4]);
    out.push_back(k_hex[byte & 0xf]);
}

std::string encoded(std::string_view text, EncodeSet set)
{
    std::string out;
    for (char c : text)
        append_encoded(out, c, set);
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    // The size test comes first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A dot segment may also be written percent-encoded, in either case, so "%2E" counts as ".".
bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment)
{
    return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.")
        || equals_ignoring_case(segment, "%2e%2e");
}

// The code points that no host holds; "%" is allowed in an opaque host.
bool is_forbidden_host_code_point(char c)
{
    // The length is given because the text begins with a NUL, where a view built from a plain C
    // string would stop.
    constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
    return forbidden.find(c) != k_end;
}

// The IPv6 parser: eight 16-bit pieces, "::" for a run of zeros, and an IPv4
// address in the last two pieces.
std::optional<std::array<std::uint16_t, 8>> read_ipv6(std::string_view input)
{
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reading past the end gives '\0', so each look-ahead such as at(p + 1) stays in range.
    auto const at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    auto const end = [&] { return p >= input.size(); };
    // A leading ":" is only valid as "::"; compress marks the piece where the run of zeros will
    // later be placed.
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (!end()) {
        if (piece == 8)
            return std::nullopt;
        // A ":" at the start of a piece is the second of a "::" pair, the first having been taken
        // after the previous piece; a second "::" fails.
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits form a piece: for "12345", "1234" is read and the '5' then fails
        // the test below.
        while (length < 4 && !end() && is_ascii_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (!end() && at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // The hex digits just read are read again as the first decimal IPv4 number; the IPv4
            // part needs two pieces, so it cannot start past piece 6.
            p -= length;
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (!end()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (end() || !is_ascii_digit(at(p)))
                    return std::nullopt;
                while (!end() && is_ascii_digit(at(p))) {
                    unsigned const number = static_cast<unsigned>(at(p) - '0');
                    // A number that begins with 0 cannot go on, so "01" fails while "0" alone is
                    // read.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                // Each number shifts the piece left by a byte: "1.2" gives 0x0102, and the piece
                // advances after the second and fourth numbers.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            // The IPv4 part always ends the address.
            break;
        }
        // A ":" must be followed by more input, so a trailing single colon fails; any other
        // character after the digits fails too.
        if (!end() && at(p) == ':') {
            ++p;
            if (end())
                return std::nullopt;
        } else if (!end()) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // The pieces read after the "::" are moved to the end of the array: "1::2" reads 1 into piece
    // 0 and 2 into piece 2 with compress at 2, and one swap gives 1,0,0,0,0,0,0,2.
    if (compress) {
        auto swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// The IPv6 serializer: the first longest run of two or more zero pieces
// becomes "::", each other piece lower-case hex without leading zeros.
std::string ipv6_text(std::array<std::uint16_t, 8> const& address)
{
    std::optional<std::size_t> compress;
    // best starts at 1, so only runs of two or more zeros qualify, and the strict comparison keeps
    // the first of equal runs: in 1:0:0:2:0:0:0:3 the run at index 4 wins.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0)
            ++run;
        if (run > best) {
            best = run;
            compress = i;
        }
        i += run ? run : 1;
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        // The previous piece already wrote its ":", so only a run at index 0 needs both colons;
        // 1,0,0,0,0,0,0,2 becomes "[1::2]".
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string digits;
        // The loop runs once for a zero piece, so it prints "0".
        for (unsigned v = address[i]; v || digits.empty(); v >>= 4)
            digits.insert(digits.begin(), k_hex[v & 0xf]);
        out += digits;
        if (i != 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// The host parser for a non-special URL: an IPv6 address in brackets, or an
// opaque host.
std::optional<std::string> read_host(std::string_view input)
{
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2)
            return std::nullopt;
        auto address = read_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        return ipv6_text(*address);
    }
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point))
        return std::nullopt;
    // An opaque host keeps "%" as it is, while controls and non-ASCII bytes are percent-encoded.
    return encoded(input, EncodeSet::c0_control);
}


// The path state: segments after the "/" that led to it, up to "?", "#" or
// the end, with "." and ".." segments resolved. Gives where it stopped.
std::size_t read_path(std::string_view input, std::size_t p, std::vector<std::string>& path)
{
    // A ".." segment drops the last one, and a final "." or ".." adds an empty segment so the path
    // keeps a trailing slash: "/a/b/../c" gives [a, c], and "/a/.." gives [""], whose pathname is
    // "/".
    std::string buffer;
    for (;; ++p) {
        char const c = p < input.size() ? input[p] : '\0';
        bool const end = p >= input.size();
        if (end || c == '/' || c == '?' || c == '#') {
            if (is_double_dot(buffer)) {
                if (!path.empty())
                    path.pop_back();
                if (c != '/')
                    path.emplace_back();
            } else if (is_single_dot(buffer) && c != '/') {
                path.emplace_back();
            } else if (!is_single_dot(buffer)) {
                path.push_back(buffer);
            }
            buffer.clear();
            // The returned index is that of "?", "#" or the end, where read_query_and_fragment
            // takes over.
            if (c != '/')
                return p;
            continue;
        }
        append_encoded(buffer, c, EncodeSet::path);
    }
}

// The query and fragment states from a "?" or "#" (or the end).
void read_query_and_fragment(std::string_view input, std::size_t p, UrlParts& url)
{
    if (p < input.size() && input[p] == '?') {
        auto const hash = input.find('#', p + 1);
        // The query runs up to the first "#" after it: "?a#b" gives query "a" and fragment "b".
        url.query = encoded(input.substr(p + 1, hash == k_end ? k_end : hash - p - 1), EncodeSet::query);
        p = hash == k_end ? input.size() : hash;
    }
    if (p < input.size() && input[p] == '#')
        url.fragment = encoded(input.substr(p + 1), EncodeSet::fragment);
}

// The authority state and what follows it, from just after "//".
bool read_authority_and_rest(std::string_view input, std::size_t p, UrlParts& url)
{
    // The authority ends at the first "/", "?" or "#"; without one, npos is clamped to the input's
    // end.
    auto const authority_end = std::min(input.find_first_of("/?#", p), input.size());
    auto authority = input.substr(p, authority_end - p);
    // The last "@" ends the user information; an earlier one is part of it.
    if (auto const at = authority.rfind('@'); at != k_end) {
        auto const userinfo = authority.substr(0, at);
        auto const colon = userinfo.find(':');
        // Only the first ":" splits the user information, so "a:b:c@h" gives username "a" and
        // password "b%3Ac", since the userinfo set encodes ":". An "@" with nothing after it
        // fails.
        url.username = encoded(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != k_end)
            url.password = encoded(userinfo.substr(colon + 1), EncodeSet::userinfo);
        authority.remove_prefix(at + 1);
        if (authority.empty())
            return false;
    }
    // The host state: a ":" outside brackets starts the port.
    std::size_t colon = k_end;
    bool inside_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        // A ":" inside brackets belongs to an IPv6 address, so in "[::1]:80" only the colon after
        // "]" starts the port.
        if (authority[i] == ':' && !inside_brackets) {
            colon = i;
            break;
        }
        if (authority[i] == '[')
            inside_brackets = true;
        else if (authority[i] == ']')
            inside_brackets = false;
    }
    auto const host_text = authority.substr(0, colon);
    if (colon != k_end && host_text.empty())
        return false;
    auto host = read_host(host_text);
    if (!host)
        return false;
    url.host = std::move(*host);
    if (colon != k_end) {
        auto const digits = authority.substr(colon + 1);
        if (!std::all_of(digits.begin(), digits.end(), is_ascii_digit))
            return false;
        if (!digits.empty()) {
            unsigned long value = 0;
            for (char d : digits) {
                value = value * 10 + static_cast<unsigned long>(d - '0');
                if (value > 65535)
                    return false;
            }
            url.port = static_cast<std::uint16_t>(value);
        }
    }
    // The path start state.
    p = authority_end;
    if (p < input.size() && input[p] == '/')
        p = read_path(input, p + 1, url.path);
    read_query_and_fragment(input, p, url);
    return true;
}

}

bool is_special_scheme(std::string_view scheme)
{
    for (std::string_view special : {"ftp", "file", "http", "https", "ws", "wss"})
        if (scheme == special)
            return true;
    return false;
}

std::string url_input_cleaned(std::string_view text)
{
    // C0 controls and spaces are trimmed from both ends, then every tab, newline and carriage
    // return inside is removed.
    auto const is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && is_c0_or_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back()))
        text.remove_suffix(1);
    std::string out;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

std::optional<UrlParts> read_url(std::string_view text)
{
    std::string const input = url_input_cleaned(text);
    UrlParts url;
    // The scheme start and scheme states.
    if (input.empty() || !is_ascii_alpha(input[0]))
        return std::nullopt;
    std::size_t p = 1;
    while (p < input.size() && input[p] != ':') {
        char const c = input[p];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        ++p;
    }
    // Input without a ":" has no scheme and fails.
    if (p == input.size())
        return std::nullopt;
    url.scheme = input.substr(0, p);
    // The scheme is lowered, so "ZORVIK:" and "zorvik:" read alike.
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Special schemes follow other rules, so they are refused here.
    if (is_special_scheme(url.scheme))
        return std::nullopt;
    ++p;
    // rest views input, which lives until the function returns; every part stored in url is a
    // copy.
    std::string_view const rest(input);
    if (rest.substr(p).starts_with("//")) {
        if (!read_authority_and_rest(rest, p + 2, url))
            return std::nullopt;
        return url;
    }
    // A single "/" gives a path with no host, so host stays unset.
    if (rest.substr(p).starts_with("/")) {
        p = read_path(rest, p + 1, url.path);
        read_query_and_fragment(rest, p, url);
        return url;
    }
    // The opaque path state. A space right before the query or fragment is
    // encoded, so that it survives the trimming of a later reading.
    url.opaque_path = true;
    auto const path_end = std::min(rest.find_first_of("?#", p), rest.size());
    // Only the C0 control set is applied to an opaque path: "zorvik:a b ?q" gives the segment "a
    // b%20" and query "q".
    std::string opaque = encoded(rest.substr(p, path_end - p), EncodeSet::c0_control);
    if (path_end < rest.size() && opaque.ends_with(' '))
        opaque.replace(opaque.size() - 1, 1, "%20");
    url.path.push_back(std::move(opaque));
    read_query_and_fragment(rest, path_end, url);
    return url;
}

std::string url_pathname(UrlParts const& url)
{
    // An opaque path is kept as its one stored segment.
    if (url.opaque_path)
        return url.path.empty() ? std::string() : url.path.front();
    std::string out;
    for (auto const& segment : url.path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string serialize_url(UrlParts const& url)
{
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        // User information is written only when there is some, followed by "@".
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty())
                out += ":" + url.password;
            out.push_back('@');
        }
        out += *url.host;
        if (url.port)
            out += ":" + std::to_string(*url.port);
    } else if (!url.opaque_path && url.path.size() > 1 && url.path.front().empty()) {
        // Without it, a path that starts with "//" would read as a host.
        out += "/.";
    }
    // A host-less path ["", "x"] is written as "zorvik:/.//x"; read back, read_path drops the "."
    // and gives ["", "x"] again.
    out += url_pathname(url);
    if (url.query)
        out += "?" + *url.query;
    if (url.fragment)
        out += "#" + *url.fragment;
    return out;
}

}
