#include <zorvik/shell/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Eight bytes at a time, as a mask with the high bit set in each byte that
// is a quote or a backslash, or (not_plain_ascii) also below 0x20 or at or
// above 0x80. A bit may be wrongly set only above a byte rightly marked, so
// the lowest set bit always marks the first such byte.
constexpr std::uint64_t k_ones = 0x0101010101010101ull;
constexpr std::uint64_t k_highs = 0x8080808080808080ull;

inline std::uint64_t zero_bytes(std::uint64_t x) { return (x - k_ones) & ~x & k_highs; }

inline std::uint64_t quote_or_backslash(std::uint64_t x)
{
    return zero_bytes(x ^ (k_ones * '"')) | zero_bytes(x ^ (k_ones * '\\'));
}

inline std::uint64_t not_plain_ascii(std::uint64_t x)
{
    return ((((x - k_ones * 0x20) & ~x) | x) & k_highs) | quote_or_backslash(x);
}

inline std::uint64_t eight_bytes(char const* at)
{
    std::uint64_t x;
    std::memcpy(&x, at, sizeof x);
    return x;
}

// The first byte from `at` on that the mask marks, or the end.
template<std::uint64_t (*Marks)(std::uint64_t), typename Byte>
inline char const* first_marked(char const* at, char const* end, Byte marked)
{
    while (end - at >= 8) {
        if (auto const mask = Marks(eight_bytes(at)))
            return at + (__builtin_ctzll(mask) >> 3);
        at += 8;
    }
    while (at != end && !marked(static_cast<unsigned char>(*at)))
        ++at;
    return at;
}

// The first byte from `at` on that ends a run of plain printable ASCII
// inside a string (a quote, a backslash, a control character or a byte of a
// multi-byte sequence), or the end. Kept out of line: with SSE2 only the
// last bytes of a text take it, and a call in the string loop that is
// seldom made keeps that loop small enough to be inlined into the checker's.
[[gnu::noinline]] char const* first_not_plain_near_end(char const* at, char const* end)
{
    return first_marked<not_plain_ascii>(
        at, end, [](unsigned char byte) { return byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\'; });
}

inline char const* first_not_plain(char const* at, char const* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time where the text has them. Read as signed bytes,
    // the control characters and every byte from 0x80 on are all less than
    // a space, so one compare marks both.
    __m128i const quote = _mm_set1_epi8('"');
    __m128i const backslash = _mm_set1_epi8('\\');
    __m128i const space = _mm_set1_epi8(' ');
    while (end - at >= 16) {
        __m128i const block = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at));
        __m128i const marks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), _mm_cmplt_epi8(block, space));
        if (auto const mask = static_cast<unsigned>(_mm_movemask_epi8(marks)))
            return at + __builtin_ctz(mask);
        at += 16;
    }
#endif
    return first_not_plain_near_end(at, end);
}

inline bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline char const* skip_blanks(char const* at, char const* end)
{
    // Every byte above the space is no blank, so the usual byte after a
    // token costs one compare.
    while (at != end && static_cast<unsigned char>(*at) <= ' ' && blank(*at))
        ++at;
    return at;
}

// The checker behind is_json_text. It follows nlohmann's parser rule by rule,
// so that the two never disagree (the json_text fuzz target compares them):
// an optional UTF-8 byte order mark, blanks of space, tab, line feed and
// carriage return, strings of well-formed UTF-8 without raw control
// characters whose \u escapes pair their surrogates, numbers that are finite
// as doubles, and no nesting deeper than max_json_depth.
//
// Each reader takes the position of the first byte it reads and gives the
// position past what it read, or null where the text is not JSON. Keeping
// the position in a local of the loop rather than in a member lets it stay
// in a register: a large message is mostly short strings, and per token the
// loads and stores of a member cost as much as the scan.
class Checker {
public:
    explicit Checker(std::string_view text, JsonOutline* outline = nullptr)
        : m_start(text.data())
        , m_end(text.data() + text.size())
        , m_outline(outline)
    {
    }

    bool check() const
    {
        char const* const end = m_end;
        char const* at = m_start;
        if (at != end && static_cast<unsigned char>(*at) == 0xef) {
            if (end - at < 3 || static_cast<unsigned char>(at[1]) != 0xbb || static_cast<unsigned char>(at[2]) != 0xbf)
                return false;
            at += 3;
        }
        // Whether each open container is an object, outermost first.
        bool in_object[max_json_depth];
        // The outline's span of each open container of the first levels,
        // or none once the outline is full.
        constexpr std::size_t no_span = static_cast<std::size_t>(-1);
        std::size_t open_span[outline_levels];
        std::size_t depth = 0;
        // Blanks are rare in the messages the page writes, so the loop
        // looks for the byte it expects first and skips blanks only where
        // it finds another.
        for (;;) {
            // A value is due.
            if (at == end)
                return false;
            char const c = *at;
            if (c == '"') {
                if (!(at = string(at + 1)))
                    return false;
            } else if (c == '{' || c == '[') {
                if (depth == max_json_depth)
                    return false;
                char const* const opening = at;
                at = skip_blanks(at + 1, end);
                bool const object = c == '{';
                if (at != end && *at == (object ? '}' : ']')) {
                    ++at;
                } else {
                    if (m_outline && depth < outline_levels) {
                        auto& spans = m_outline->spans;
                        open_span[depth] = spans.size() < max_outline_spans ? spans.size() : no_span;
                        if (open_span[depth] != no_span)
                            spans.push_back({static_cast<std::size_t>(opening - m_start), 0});
                    }
                    in_object[depth++] = object;
                    if (object && !(at = member_key(at)))
                        return false;
                    continue;
                }
            } else if (blank(c)) {
                at = skip_blanks(at + 1, end);
                continue;
            } else if (!(at = scalar(at))) {
                return false;
            }
            // A value has ended: what follows it closes containers or
            // leads to the next value.
            for (;;) {
                // nlohmann reads a NUL byte as the end of the input, so
                // whatever follows one after the value goes unread; but the
                // parser's nesting limit is checked over the whole text, so
                // it holds for that rest too.
                if (depth == 0) {
                    at = skip_blanks(at, end);
                    return at == end
                        || (*at == '\0'
                            && !nests_deeper_than(
                                std::string_view(at, static_cast<std::size_t>(end - at)), max_json_depth));
                }
                if (at == end)
                    return false;
                char const next = *at++;
                bool const object = in_object[depth - 1];
                if (next == ',') {
                    if (object && !(at = member_key(at)))
                        return false;
                    break;
                }
                if (next == (object ? '}' : ']')) {
                    --depth;
                    if (m_outline && depth < outline_levels && open_span[depth] != no_span)
                        m_outline->spans[open_span[depth]].end = static_cast<std::size_t>(at - m_start);
                } else if (blank(next)) {
                    at = skip_blanks(at, end);
                } else {
                    return false;
                }
            }
        }
    }

private:
    // Past `wanted` at `at` or after blanks there; null where another byte
    // or the end comes first.
    char const* past(char const* at, char wanted) const
    {
        if (at != m_end && *at == wanted)
            return at + 1;
        at = skip_blanks(at, m_end);
        return at != m_end && *at == wanted ? at + 1 : nullptr;
    }

    // A key and its colon, with any blanks before either. Inlined at both
    // of its calls: the call, with the registers it saves and restores,
    // cost about as much as checking a short key.
    [[gnu::always_inline]] char const* member_key(char const* at) const
    {
        if (!(at = past(at, '"')) || !(at = string(at)))
            return nullptr;
        return past(at, ':');
    }

    char const* scalar(char const* at) const
    {
        switch (*at) {
        case 't':
            return literal(at, "true");
        case 'f':
            return literal(at, "false");
        case 'n':
            return literal(at, "null");
        default:
            return number(at);
        }
    }

    char const* literal(char const* at, std::string_view word) const
    {
        if (static_cast<std::size_t>(m_end - at) < word.size() || std::memcmp(at, word.data(), word.size()) != 0)
            return nullptr;
        return at + word.size();
    }

    static int hex_digit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The four hex digits at `at`, or -1.
    long code_unit(char const* at) const
    {
        if (m_end - at < 4)
            return -1;
        long unit = 0;
        for (int i = 0; i < 4; ++i) {
            int const digit = hex_digit(at[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    static bool continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }

    // From past the opening quote to past the closing one.
    char const* string(char const* at) const
    {
        for (;;) {
            at = first_not_plain(at, m_end);
            if (at == m_end)
                return nullptr;
            if (*at == '"')
                return at + 1;
            if (!(at = unusual_in_string(at)))
                return nullptr;
        }
    }

    // Past a string's escape or multi-byte sequence at `at`; null for
    // anything else that ends a run of plain ASCII but the closing quote.
    // Out of line for the same reason as first_not_plain_near_end.
    [[gnu::noinline]] char const* unusual_in_string(char const* at) const
    {
        auto const byte = static_cast<unsigned char>(*at++);
        if (byte < 0x20)
            return nullptr;
        if (byte != '\\')
            return utf8_rest(at, byte);
        if (at == m_end)
            return nullptr;
        switch (*at++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return at;
        case 'u': {
            long const unit = code_unit(at);
            if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return nullptr;
            at += 4;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                if (m_end - at < 2 || at[0] != '\\' || at[1] != 'u')
                    return nullptr;
                at += 2;
                long const low = code_unit(at);
                if (low < 0xdc00 || low > 0xdfff)
                    return nullptr;
                at += 4;
            }
            return at;
        }
        default:
            return nullptr;
        }
    }

    // The bytes after a multi-byte sequence's lead byte (RFC 3629).
    char const* utf8_rest(char const* at, unsigned char lead) const
    {
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        int count = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            count = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            count = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            count = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return nullptr;
        }
        if (m_end - at < count)
            return nullptr;
        auto const first = static_cast<unsigned char>(*at);
        if (first < low || first > high)
            return nullptr;
        for (int i = 1; i < count; ++i)
            if (!continuation(static_cast<unsigned char>(at[i])))
                return nullptr;
        return at + count;
    }

    // Past the digits at `at`, or null when there are none.
    char const* digits(char const* at) const
    {
        char const* const start = at;
        while (at != m_end && *at >= '0' && *at <= '9')
            ++at;
        return at != start ? at : nullptr;
    }

    char const* number(char const* at) const
    {
        char const* const start = at;
        if (*at == '-')
            ++at;
        if (at == m_end)
            return nullptr;
        if (*at == '0')
            ++at;
        else if (*at < '1' || *at > '9' || !(at = digits(at)))
            return nullptr;
        bool whole = true;
        if (at != m_end && *at == '.') {
            whole = false;
            if (!(at = digits(at + 1)))
                return nullptr;
        }
        if (at != m_end && (*at == 'e' || *at == 'E')) {
            ++at;
            whole = false;
            if (at != m_end && (*at == '+' || *at == '-'))
                ++at;
            if (!(at = digits(at)))
                return nullptr;
        }
        // Whole numbers that fit 64 bits are integers; every other number
        // becomes a double, and one beyond the doubles' range is refused.
        std::size_t const length = static_cast<std::size_t>(at - start);
        if (whole && length <= 18)
            return at;
        return finite_as_double(start, at) ? at : nullptr;
    }

    static bool finite_as_double(char const* start, char const* end)
    {
        double value = 0;
        auto const [stop, ec] = std::from_chars(start, end, value);
        if (ec == std::errc())
            return std::isfinite(value);
        if (ec != std::errc::result_out_of_range || stop != end)
            return false;
        // Out of range either way: too large (refused) or too small (read
        // as zero or a subnormal, accepted). The decimal exponent of the
        // first significant digit tells which.
        char const* at = start;
        if (*at == '-')
            ++at;
        long long position = -1;
        bool significant = false;
        long long integer_digits = 0;
        for (; at != end && *at >= '0' && *at <= '9'; ++at) {
            if (significant || *at != '0') {
                significant = true;
                ++integer_digits;
            }
        }
        if (significant) {
            position = integer_digits - 1;
        } else if (at != end && *at == '.') {
            for (++at; at != end && *at == '0'; ++at)
                --position;
        }
        while (at != end && *at != 'e' && *at != 'E')
            ++at;
        long long exponent = 0;
        if (at != end) {
            ++at;
            bool negative = false;
            if (*at == '+' || *at == '-')
                negative = *at++ == '-';
            for (; at != end; ++at)
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (*at - '0');
            if (negative)
                exponent = -exponent;
        }
        return position + exponent < 0;
    }

    char const* const m_start;
    char const* const m_end;
    JsonOutline* const m_outline;
};

// Past the value that starts at `at` in a checked text.
char const* skip_checked_value(char const* at, char const* end)
{
    std::size_t depth = 0;
    do {
        char const c = *at;
        if (c == '"') {
            // A checked text closes every string, and a backslash always
            // has a character after it.
            ++at;
            for (;;) {
                at = first_marked<quote_or_backslash>(
                    at, end, [](unsigned char byte) { return byte == '"' || byte == '\\'; });
                if (at == end)
                    return end;
                if (*at++ == '"')
                    break;
                if (at != end)
                    ++at;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            ++at;
        } else if (c == '}' || c == ']') {
            --depth;
            ++at;
        } else if (depth > 0) {
            ++at;
        } else {
            // A literal or number at the top.
            while (at != end && *at != ',' && *at != '}' && *at != ']' && *at != ' ' && *at != '\n' && *at != '\r'
                && *at != '\t')
                ++at;
        }
    } while (depth > 0 && at != end);
    return at;
}

}

bool is_json_text(std::string_view text) { return Checker(text).check(); }

bool is_json_text(std::string_view text, JsonOutline& outline)
{
    outline = JsonOutline{text, {}};
    if (Checker(text, &outline).check())
        return true;
    outline = JsonOutline{};
    return false;
}

namespace {

// Past the value that starts at `at` in a checked text: by its span when the
// outline has one, else walked. A span is trusted only where it starts at
// this very byte of the outlined text and ends within the text being read.
// That is enough: a text that is checked itself and lies within a checked
// text either agrees with it on which bytes are inside strings, and so on
// where each container ends, or disagrees on every byte from its first
// quote on, and then no bracket it reads outside its strings opens a span.
char const* skip_outlined_value(char const* at, char const* end, JsonOutline const* outline)
{
    if (outline && !outline->spans.empty() && (*at == '{' || *at == '[')) {
        char const* const base = outline->text.data();
        if (at >= base && at < base + outline->text.size()) {
            auto const offset = static_cast<std::size_t>(at - base);
            auto const& spans = outline->spans;
            auto const it = std::lower_bound(spans.begin(), spans.end(), offset,
                [](JsonOutline::Span const& span, std::size_t start) { return span.start < start; });
            if (it != spans.end() && it->start == offset && it->end > it->start
                && it->end - offset <= static_cast<std::size_t>(end - at))
                return base + it->end;
        }
    }
    return skip_checked_value(at, end);
}

}

std::optional<std::vector<JsonMember>> json_object_members(std::string_view text, JsonOutline const* outline)
{
    char const* at = text.data();
    char const* const end = text.data() + text.size();
    if (at != end && static_cast<unsigned char>(*at) == 0xef)
        at += 3;
    at = skip_blanks(at, end);
    if (at == end || *at != '{')
        return std::nullopt;
    std::vector<JsonMember> members;
    at = skip_blanks(at + 1, end);
    while (at != end && *at == '"') {
        char const* const key_end = skip_checked_value(at, end);
        std::string_view const quoted(at, static_cast<std::size_t>(key_end - at));
        JsonMember member;
        if (quoted.find('\\') == std::string_view::npos) {
            member.key.assign(quoted.substr(1, quoted.size() - 2));
        } else if (auto key = parse_json_text(quoted); key && key->is_string()) {
            member.key = std::move(key->get_ref<std::string&>());
        }
        at = skip_blanks(key_end, end);
        at = skip_blanks(at + 1, end); // the colon
        char const* const value_end = skip_outlined_value(at, end, outline);
        member.value = std::string_view(at, static_cast<std::size_t>(value_end - at));
        members.push_back(std::move(member));
        at = skip_blanks(value_end, end);
        if (at != end && *at == ',')
            at = skip_blanks(at + 1, end);
    }
    return members;
}

namespace {

// Writes the compact form of a checked text's value without building it:
// blanks dropped, object members in ascending byte order of their unescaped
// keys (a key written twice keeps its last value, as a parse does), strings
// and numbers as write_compact_json writes their parsed values. Each value
// is written as it is read; an object whose keys do not already ascend is
// put in order afterwards from a copy of its written members, so the usual
// text costs one pass and a copy of each such object.
//
// The output is written through a cursor into room made beforehand: nothing
// the writer copies is longer than the input it stands for, but for a number
// written from its parsed value (1E5 as 100000.0), which makes its own room.
// So the room left never falls below the input left to read, and the usual
// path needs no check.
class CompactWriter {
public:
    CompactWriter(std::string& out, char const* at, char const* end)
        : m_out(out)
        , m_end(end)
    {
        auto const written = m_out.size();
        m_out.resize(written + static_cast<std::size_t>(end - at));
        m_at = m_out.data() + written;
    }

    // Writes the value at `at`, then trims the output to what was written.
    void write(char const* at)
    {
        value(at);
        m_out.resize(static_cast<std::size_t>(m_at - m_out.data()));
    }

private:
    // One member of an object being written: its text `"key":value` either
    // stands in the input as it is to be written (`input`), or has been
    // written to the output, from `begin` on counted from the object's start.
    struct Member {
        std::string_view key;
        char const* input;
        std::size_t begin;
        std::size_t size;
    };

    // Most pieces are a few bytes long: copied here rather than by a call,
    // by two overlapping words where they fit.
    void put(char const* from, std::size_t count)
    {
        if (count >= 8 && count <= 64) {
            // Words from the start, the last one ending where the piece ends.
            std::uint64_t word;
            for (std::size_t i = 0; i + 8 < count; i += 8) {
                std::memcpy(&word, from + i, 8);
                std::memcpy(m_at + i, &word, 8);
            }
            std::memcpy(&word, from + count - 8, 8);
            std::memcpy(m_at + count - 8, &word, 8);
        } else if (count >= 4 && count < 8) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + count - 4, 4);
            std::memcpy(m_at, &head, 4);
            std::memcpy(m_at + count - 4, &tail, 4);
        } else {
            std::memcpy(m_at, from, count);
        }
        m_at += count;
    }

    void put(char c) { *m_at++ = c; }

    std::size_t offset() const { return static_cast<std::size_t>(m_at - m_out.data()); }

    // Text made by the rare paths, standing for `consumed` bytes of input.
    void put_made(std::string const& made, std::size_t consumed)
    {
        if (made.size() > consumed) {
            auto const at = offset();
            m_out.resize(m_out.size() + made.size() - consumed);
            m_at = m_out.data() + at;
        }
        put(made.data(), made.size());
    }

    char const* value(char const* at)
    {
        at = skip_blanks(at, m_end);
        switch (*at) {
        case '"':
            return string(at);
        case '{':
            return object(at);
        case '[':
            return array(at);
        case 't':
            put(at, 4);
            return at + 4;
        case 'f':
            put(at, 5);
            return at + 5;
        case 'n':
            put(at, 4);
            return at + 4;
        default:
            return number(at);
        }
    }

    // Past the closing quote of the literal whose opening quote is at `at`;
    // `escaped` tells whether a backslash came on the way.
    char const* literal_end(char const* at, bool& escaped) const
    {
        escaped = false;
        ++at;
        for (;;) {
            at = first_quote_or_backslash(at, m_end);
            if (*at == '"')
                return at + 1;
            escaped = true;
            at += 2;
        }
    }

    static char const* first_quote_or_backslash(char const* at, char const* end)
    {
#if defined(__SSE2__)
        __m128i const quote = _mm_set1_epi8('"');
        __m128i const backslash = _mm_set1_epi8('\\');
        while (end - at >= 16) {
            __m128i const block = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at));
            __m128i const marks = _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash));
            if (auto const mask = static_cast<unsigned>(_mm_movemask_epi8(marks)))
                return at + __builtin_ctz(mask);
            at += 16;
        }
#endif
        return first_marked<quote_or_backslash>(
            at, end, [](unsigned char byte) { return byte == '"' || byte == '\\'; });
    }

    static unsigned hex_digit(char c)
    {
        return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }

    static std::uint32_t code_unit(char const* at)
    {
        return hex_digit(at[0]) << 12 | hex_digit(at[1]) << 8 | hex_digit(at[2]) << 4 | hex_digit(at[3]);
    }

    static void append_utf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xc0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }

    // The text of a checked literal from `at` (past its opening quote) to
    // `end` (its closing quote), escapes resolved. A checked text pairs its
    // surrogates.
    static std::string unescaped(char const* at, char const* end)
    {
        std::string text;
        text.reserve(static_cast<std::size_t>(end - at));
        while (at != end) {
            auto const* const slash = static_cast<char const*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)));
            if (!slash) {
                text.append(at, static_cast<std::size_t>(end - at));
                break;
            }
            text.append(at, static_cast<std::size_t>(slash - at));
            at = slash + 2;
            switch (slash[1]) {
            case 'b':
                text.push_back('\b');
                break;
            case 'f':
                text.push_back('\f');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'u': {
                std::uint32_t code = code_unit(at);
                at += 4;
                if (code >= 0xd800 && code <= 0xdbff) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (code_unit(at + 2) - 0xdc00);
                    at += 6;
                }
                append_utf8(text, code);
                break;
            }
            default:
                // \" \\ \/
                text.push_back(slash[1]);
                break;
            }
        }
        return text;
    }

    // A literal with escapes, written as append_json_string writes its text:
    // never longer than the literal, whose escapes are at least as long.
    void put_escaped(char const* at, char const* past)
    {
        std::string literal;
        append_json_string(literal, unescaped(at + 1, past - 1));
        put_made(literal, static_cast<std::size_t>(past - at));
    }

    char const* string(char const* at)
    {
        bool escaped = false;
        char const* const past = literal_end(at, escaped);
        if (escaped)
            put_escaped(at, past);
        else
            put(at, static_cast<std::size_t>(past - at));
        return past;
    }

    char const* number(char const* at)
    {
        char const* past = at;
        bool whole = true;
        for (; past != m_end; ++past) {
            char const c = *past;
            if (c == '.' || c == 'e' || c == 'E')
                whole = false;
            else if ((c < '0' || c > '9') && c != '-' && c != '+')
                break;
        }
        auto const length = static_cast<std::size_t>(past - at);
        // As the checker's rule: a whole number this short is an integer,
        // written as it is but for "-0", which reads as 0. Anything else is
        // written from its parsed value; such numbers are rare in a page's
        // records.
        if (whole && length <= 18 && !(at[0] == '-' && at[1] == '0')) {
            put(at, length);
        } else if (auto parsed = parse_json_text(std::string_view(at, length))) {
            put_made(write_compact_json(*parsed), length);
        }
        return past;
    }

    char const* array(char const* at)
    {
        put('[');
        at = skip_blanks(at + 1, m_end);
        while (*at != ']') {
            at = skip_blanks(value(at), m_end);
            if (*at == ',') {
                put(',');
                ++at;
            }
        }
        put(']');
        return at + 1;
    }

    // Byte order, as the parsed value's keys sort.
    static bool key_less(std::string_view a, std::string_view b)
    {
        std::size_t const common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i)
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }

    // Past a scalar that is written as it stands (a string without escapes,
    // a literal, a short whole number but -0), or null for any other value.
    char const* plain_scalar_end(char const* at) const
    {
        switch (*at) {
        case '"': {
            bool escaped = false;
            char const* const past = literal_end(at, escaped);
            return escaped ? nullptr : past;
        }
        case '{':
        case '[':
            return nullptr;
        case 't':
        case 'n':
            return at + 4;
        case 'f':
            return at + 5;
        default: {
            char const* past = at;
            while (past != m_end && ((*past >= '0' && *past <= '9') || *past == '-'))
                ++past;
            bool const whole = past == m_end || (*past != '.' && *past != 'e' && *past != 'E');
            auto const length = static_cast<std::size_t>(past - at);
            return whole && length <= 18 && !(at[0] == '-' && at[1] == '0') ? past : nullptr;
        }
        }
    }

    // Members that stand in the input as they are to be written are only
    // noted; the others (containers, escapes, blanks, numbers to rewrite)
    // are written as they come. Then the object is put together in key
    // order, from the input and from a copy of what was written.
    char const* object(char const* at)
    {
        std::size_t const base = m_members.size();
        std::size_t const start = offset();
        bool ascending = true;
        bool written = false;
        at = skip_blanks(at + 1, m_end);
        while (*at != '}') {
            bool escaped = false;
            char const* const key_end = literal_end(at, escaped);
            std::string_view key(at + 1, static_cast<std::size_t>(key_end - at - 2));
            if (escaped)
                key = m_keys.emplace_back(unescaped(at + 1, key_end - 1));
            char const* const colon = skip_blanks(key_end, m_end);
            char const* const value_start = skip_blanks(colon + 1, m_end);
            char const* const plain_end
                = !escaped && colon == key_end && value_start == colon + 1 ? plain_scalar_end(value_start) : nullptr;
            if (m_members.size() > base && !key_less(m_members.back().key, key))
                ascending = false;
            if (plain_end) {
                m_members.push_back({key, at, 0, static_cast<std::size_t>(plain_end - at)});
                at = plain_end;
            } else {
                std::size_t const begin = offset();
                if (escaped)
                    put_escaped(at, key_end);
                else
                    put(at, static_cast<std::size_t>(key_end - at));
                put(':');
                at = value(value_start);
                m_members.push_back({key, nullptr, begin - start, offset() - begin});
                written = true;
            }
            at = skip_blanks(at, m_end);
            if (*at == ',')
                at = skip_blanks(at + 1, m_end);
        }
        put_together(start, base, ascending, written);
        m_members.resize(base);
        return at + 1;
    }

    // Writes the object from `start` on: its members in the order of their
    // keys, each key once with its last value.
    void put_together(std::size_t start, std::size_t base, bool ascending, bool written)
    {
        auto const first = m_members.begin() + static_cast<std::ptrdiff_t>(base);
        auto const last = m_members.end();
        if (!ascending) {
            auto const before = [](Member const& a, Member const& b) { return key_less(a.key, b.key); };
            // Objects are mostly a dozen members or fewer, for which an
            // insertion sort is quickest; both sorts keep equal keys in the
            // order written.
            if (last - first <= 32) {
                for (auto it = first + 1; it < last; ++it) {
                    Member const moving = *it;
                    auto hole = it;
                    for (; hole != first && before(moving, *(hole - 1)); --hole)
                        *hole = *(hole - 1);
                    *hole = moving;
                }
            } else {
                std::stable_sort(first, last, before);
            }
        }
        if (written)
            m_region.assign(m_out.data() + start, offset() - start);
        m_at = m_out.data() + start;
        put('{');
        for (auto it = first; it != last; ++it) {
            if (!ascending && it + 1 != last && (it + 1)->key == it->key)
                continue;
            if (offset() != start + 1)
                put(',');
            put(it->input ? it->input : m_region.data() + it->begin, it->size);
        }
        put('}');
    }

    std::string& m_out;
    char const* const m_end;
    char* m_at{nullptr};
    // The members of the objects being written, innermost last.
    std::vector<Member> m_members{};
    // Keys that had escapes, unescaped; a deque keeps each where it is.
    std::deque<std::string> m_keys{};
    std::string m_region{};
};

}

void append_compact_json_text(std::string& out, std::string_view text)
{
    char const* at = text.data();
    char const* const end = text.data() + text.size();
    if (at != end && static_cast<unsigned char>(*at) == 0xef)
        at += 3;
    CompactWriter(out, at, end).write(at);
}

std::string compact_json_text(std::string_view text)
{
    std::string out;
    append_compact_json_text(out, text);
    return out;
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
