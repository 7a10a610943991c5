/*
 * Tests the JSON text layer. It covers shortest double formatting, compact writing with sorted
 * keys, the strict parser, and the is_json_text checker, which must accept exactly what the parser
 * accepts. compact_json_text rewrites text straight into the form write_compact_json gives the
 * parsed value. json_object_members lists an object's members as views into the text, and the
 * outline that is_json_text fills lets those members be found without walking. Many tests compare
 * one path with another instead of fixing outputs, so any change to one side must keep the two
 * equal.
 */
#include <gtest/gtest.h>

#include <zorvik/shell/json.hpp>

using namespace zorvik::shell;

// Values from 1e-5 up to just below 1e16 are written plain, and everything else in exponent form.
// A whole number written plain gets ".0", while exponent form keeps only the digits it needs:
// 1e16, 1.5e-7. The digits are the shortest that read back to the same double, so 0.1 + 0.2 shows
// all seventeen.
TEST(ShortestDouble, LaysOutDigitsByMagnitude)
{
    struct Case {
        double value;
        char const* text;
    };
    Case const cases[] = {
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {0.001, "0.001"},
        {1e-5, "0.00001"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "1e-6"},
        {1e16, "1e16"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.5e16, "1.5e16"},
        {123456.789, "123456.789"},
        {-2.5e300, "-2.5e300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(format_shortest_double(c.value), c.text) << c.text;
}

TEST(CompactJson, WritesParsedValuesCompactlyWithSortedKeys)
{
    struct Case {
        char const* input;
        char const* output;
    };
    Case const cases[] = {
        {R"( { "b" : 1 , "a" : [ true , null , -5 ] } )", R"({"a":[true,null,-5],"b":1})"},
        {R"({"Z":1,"a":2,"_":3})", R"({"Z":1,"_":3,"a":2})"},
        {R"([1.0, 1e16, 1.5E-7, 100, 18446744073709551615, -9223372036854775808])",
            R"([1.0,1e16,1.5e-7,100,18446744073709551615,-9223372036854775808])"},
        {R"(18446744073709551616)", R"(1.8446744073709552e19)"},
        {R"("a\/b\u0041\u00e9\u007f")", "\"a/bA\xc3\xa9\x7f\""},
        {R"("\b\t\n\f\r\u0001\u001f\"\\")", R"("\b\t\n\f\r\u0001\u001f\"\\")"},
    };
    for (auto const& c : cases) {
        auto value = parse_json_text(c.input);
        ASSERT_TRUE(value) << c.input;
        EXPECT_EQ(write_compact_json(*value), c.output) << c.input;
    }
}

TEST(CompactJsonText, WritesTheTextOfAValueAsTheParsedValueIsWritten)
{
    // Written from the text alone, each gives exactly what parsing it and
    // writing the value gives: blanks gone, members in ascending byte order
    // of their unescaped keys (the last of a repeated key kept), escapes and
    // numbers rewritten.
    struct Case {
        char const* input;
        char const* output;
    };
    // Here -0 becomes the integer 0 but -0.0 stays -0.0. A repeated key keeps its last value even
    // when the kinds differ. Integers outside the 64-bit ranges become doubles, and 1e-400
    // underflows to 0.0. A leading byte order mark and trailing CR LF are dropped.
    Case const cases[] = {
        {R"({"title":"A","n":1.50,"id":"x"})", R"({"id":"x","n":1.5,"title":"A"})"},
        {R"( [ { "z" : 1 , "a" : -0 } , [ ] , { } ] )", R"([{"a":0,"z":1},[],{}])"},
        {R"({"k":1,"b":2,"k":3})", R"({"b":2,"k":3})"},
        {R"({"k":{"y":1,"x":2},"k":[5]})", R"({"k":[5]})"},
        {R"({"a\u0062":1,"ab ":2,"aa":3,"\u00e9":4,"Z":5,"":6})", "{\"\":6,\"Z\":5,\"aa\":3,\"ab\":1,\"ab \":2,\"\xc3\xa9\":4}"},
        {R"({"a":{"d":[{"f":1,"e":2}],"c":true},"B":null})", R"({"B":null,"a":{"c":true,"d":[{"e":2,"f":1}]}})"},
        {R"(["a\/b\u0041\u00E9\u007f","\ud83d\ude00","\b\t\n\f\r\u0001\u001F\"\\"])",
            "[\"a/bA\xc3\xa9\x7f\",\"\xf0\x9f\x98\x80\",\"\\b\\t\\n\\f\\r\\u0001\\u001f\\\"\\\\\"]"},
        {"[\"plain \xe4\xbb\xbb\xe5\x8b\x99 \x7f /\",\"\"]", "[\"plain \xe4\xbb\xbb\xe5\x8b\x99 \x7f /\",\"\"]"},
        {R"([1e3,1E+3,-2.5e-7,0.0,-0.0,1.0e0,123456789012345678,-12345678901234567])",
            R"([1000.0,1000.0,-2.5e-7,0.0,-0.0,1.0,123456789012345678,-12345678901234567])"},
        {R"([1234567890123456789,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
            R"([1234567890123456789,18446744073709551615,1.8446744073709552e19,-9223372036854775808,-9.223372036854776e18])"},
        {R"([1e-400,true,false,null])", R"([0.0,true,false,null])"},
        {"\xef\xbb\xbf {\"b\":1,\"a\":2}\r\n", R"({"a":2,"b":1})"},
        {R"("top")", R"("top")"},
        {R"(-7)", R"(-7)"},
    };
    // The checker must accept each input before the two writing routes are compared.
    for (auto const& c : cases) {
        ASSERT_TRUE(is_json_text(c.input)) << c.input;
        auto value = parse_json_text(c.input);
        ASSERT_TRUE(value) << c.input;
        EXPECT_EQ(compact_json_text(c.input), c.output) << c.input;
        EXPECT_EQ(write_compact_json(*value), c.output) << c.input;
    }
    // Many members, sorted another way than the few above.
    std::string many = "{";
    // The keys are k0 to k59, written from i = 99 down to 0. So k0 to k39 appear twice and each
    // keeps the later, smaller i, and byte order puts k10 before k2.
    for (int i = 99; i >= 0; --i)
        many += (i == 99 ? "\"k" : ",\"k") + std::to_string(i % 60) + "\":" + std::to_string(i);
    many += "}";
    EXPECT_EQ(compact_json_text(many), write_compact_json(*parse_json_text(many)));
}

TEST(ParseJsonText, RefusesWhatIsNotExactlyOneValue)
{
    // Refused are empty text, trailing text, a missing member value, a number too large for a
    // double, a byte that is never valid UTF-8, a trailing comma, a comment and a cut-off literal.
    for (char const* text : {"", "[1] x", "{\"a\":}", "1e400", "\"\xff\"", "[1,]", "// c\n1", "nul"})
        EXPECT_FALSE(parse_json_text(text)) << text;
}

namespace {

// Arrays and objects nested `depth` deep around `core`, alternating kinds.
std::string nested(std::size_t depth, std::string const& core = "1")
{
    // Each level adds its opener and puts its closer in front, so closers come out in reverse.
    // Even levels are arrays and odd ones are objects with key k; depth 2 around "1" gives
    // [{"k":1}].
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        bool const array = i % 2 == 0;
        open += array ? "[" : "{\"k\":";
        close.insert(0, array ? "]" : "}");
    }
    return open + core + close;
}

}

TEST(ParseJsonText, RefusesValuesNestedDeeperThanTheLimit)
{
    struct Case {
        char const* name;
        std::string text;
        bool parses;
    };
    // Exactly max_json_depth levels parse and one more does not, for the parser and the checker
    // alike. Brackets inside a string add no depth, and thousands of sibling empty arrays are
    // wide, not deep.
    Case const cases[] = {
        {"at the limit", nested(max_json_depth), true},
        {"one past the limit", nested(max_json_depth + 1), false},
        // Two megabytes of brackets: without the limit, copying or writing
        // the value overflowed the stack.
        {"a million deep", std::string(1'000'000, '[') + std::string(1'000'000, ']'), false},
        {"brackets inside strings do not nest", nested(max_json_depth - 1, R"(["[[[[{{{{\"[[["])"), true},
        {"wide but shallow",
            "[" +
                [] {
                    std::string s;
                    for (int i = 0; i < 5000; ++i)
                        s += "[],";
                    return s;
                }()
                + "1]",
            true},
    };
    for (auto const& c : cases) {
        auto value = parse_json_text(c.text);
        EXPECT_EQ(value.has_value(), c.parses) << c.name;
        EXPECT_EQ(is_json_text(c.text), c.parses) << c.name;
        // These inputs have no blanks and nothing that writing changes, so a parsed value written
        // back must be exactly as long as its text.
        if (value)
            EXPECT_EQ(write_compact_json(*value).size(), c.text.size()) << c.name;
    }
}

TEST(IsJsonText, AcceptsExactlyWhatTheParserAccepts)
{
    using namespace std::string_literals;
    // Each text with the parser's verdict; the checker must give the same.
    struct Case {
        std::string text;
        bool json;
    };
    // Only space, tab, CR and LF count as blanks; form feed does not. A byte order mark is taken
    // only whole and before a value. Once a full value is read, a NUL byte ends the text, but a
    // NUL inside a value or string fails. Numbers too large for a double are refused, while tiny
    // ones underflow and pass whatever their digit count. Lone surrogate escapes, raw control
    // bytes and malformed or out-of-range UTF-8 are refused.
    Case const cases[] = {
        {"", false},
        {" \t\r\n1 \n", true},
        {"\f1", false},
        {"\xef\xbb\xbf{}", true},
        {"\xef\xbb{}", false},
        {"\xef\xbb\xbf", false},
        {"1\0trailing"s, true},
        {"[1] \0]]"s, true},
        {"[1\0]"s, false},
        {"\0"s, false},
        {"\"a\0\""s, false},
        {"[1] x", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"{1:1}", false},
        {"[1 2]", false},
        {"tru", false},
        {"nul", false},
        {"[true,false,null]", true},
        {"-", false},
        {"-0", true},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"1e+", false},
        {"1E-2", true},
        {"+1", false},
        {"-9223372036854775808", true},
        {"18446744073709551616", true},
        {"1e308", true},
        {"1.7976931348623157e308", true},
        {"1.8e308", false},
        {"-1e400", false},
        {"1e-400", true},
        {"0.0000000000000000000000000000001e-300", true},
        {"1" + std::string(400, '0'), false},
        {"1" + std::string(300, '0'), true},
        {"0." + std::string(400, '0') + "1", true},
        {"100000000000000000000000000000000000000000e-40", true},
        {"1e99999999999999999999", false},
        {"1e-99999999999999999999", true},
        {R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", true},
        {R"("\x")", false},
        {R"("\u12")", false},
        {R"("\u12g4")", false},
        {R"("\ud800")", false},
        {R"("\ud800\u0041")", false},
        {R"("\udc00")", false},
        {R"("\u0000")", true},
        {"\"\x01\"", false},
        {"\"\x7f\"", true},
        {"\"\xc3\xa9\"", true},
        {"\"\xc0\xaf\"", false},
        {"\"\xe0\x80\xaf\"", false},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xef\xbf\xbf\"", true},
        {"\"\xf0\x9f\x98\x80\"", true},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xf5\x80\x80\x80\"", false},
        {"\"\xe2\x82\"", false},
        {"\"abcdefghijklmnop\xff\"", false},
        {"\"abcdefghijklmnop\"", true},
        {"\"unclosed", false},
        {"// c\n1", false},
    };
    for (auto const& c : cases) {
        // The parser is asserted first, so a wrong entry in the table shows up as such, not as a
        // checker failure.
        ASSERT_EQ(parse_json_text(c.text).has_value(), c.json) << "the case itself is wrong: " << c.text;
        EXPECT_EQ(is_json_text(c.text), c.json) << c.text;
    }
}

TEST(IsJsonText, FindsEachSpecialByteWhereverItFallsInAString)
{
    using namespace std::string_literals;
    // Strings are scanned a block of bytes at a time, and the last bytes of
    // a text one at a time; each special byte or sequence is put at every
    // place of two blocks' worth of string, in a string that ends the text
    // and in one followed by more than a block, against the parser.
    struct Case {
        std::string special;
        bool json;
    };
    Case const cases[] = {
        {"", true},
        {"\\\"", true},
        {"\\u00e9", true},
        {"\\ud83d\\ude00", true},
        {"\\q", false},
        {"\x01", false},
        {"\x1f", false},
        {" ", true},
        {"\x7f", true},
        {"\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xe2\x82", false},
        {"\x80", false},
        {"\xff", false},
    };
    std::string const after = R"(,"after a block and more"])";
    for (auto const& c : cases) {
        // before goes through every offset from 0 to 40, and rest changes how many bytes follow
        // the special one. Together they move it across every position relative to where the scan
        // switches between blocks and single bytes.
        for (std::size_t before = 0; before <= 40; ++before) {
            for (std::size_t rest : {0, 1, 15, 16, 17}) {
                std::string const string = "\"" + std::string(before, 'a') + c.special + std::string(rest, 'b') + "\"";
                for (std::string const& text : {string, "[" + string + after}) {
                    ASSERT_EQ(parse_json_text(text).has_value(), c.json) << "the case itself is wrong: " << text;
                    EXPECT_EQ(is_json_text(text), c.json) << text;
                    // Cut short, the same text is never JSON.
                    for (std::size_t cut : {1, 2, 3})
                        if (text.size() > cut)
                            EXPECT_FALSE(is_json_text(std::string_view(text).substr(0, text.size() - cut))) << text;
                }
            }
        }
    }
}

TEST(IsJsonText, TakesBlanksAnywhereBetweenTokensAndNowhereElse)
{
    // Each byte inserted at each place of a text without blanks: the four
    // blanks are taken between tokens, and no other byte, nor a blank inside
    // a number or a literal, is.
    std::string const compact = R"({"a":[1,"x",{"b":null},[],{}],"c":true,"d":-2.5e3,"e":{"f":[false]}})";
    ASSERT_TRUE(parse_json_text(compact));
    // Form feed and vertical tab are not JSON blanks. x, comma and colon add stray tokens. For
    // every insertion, the checker's verdict must match the parser's, whichever way it goes.
    for (char inserted : {' ', '\t', '\n', '\r', '\f', '\v', 'x', ',', ':'}) {
        for (std::size_t at = 0; at <= compact.size(); ++at) {
            std::string text = compact;
            text.insert(at, 1, inserted);
            EXPECT_EQ(is_json_text(text), parse_json_text(text).has_value()) << text;
        }
    }
    // Blanks everywhere at once, as a pretty-printer writes them.
    std::string const spaced
        = "\t{ \"a\" :\n[ 1 ,\r\"x\" , { \"b\" : null } , [ ] , { } ] ,\"c\":true , \"d\"\t:-2.5e3 ,"
          "\"e\" : { \"f\" : [ false ] } }\r\n ";
    ASSERT_TRUE(parse_json_text(spaced));
    EXPECT_TRUE(is_json_text(spaced));
    // Blanks must not add or drop spans, because both texts hold the same containers.
    JsonOutline compact_outline, spaced_outline;
    ASSERT_TRUE(is_json_text(compact, compact_outline));
    ASSERT_TRUE(is_json_text(spaced, spaced_outline));
    EXPECT_EQ(compact_outline.spans.size(), spaced_outline.spans.size());
}

TEST(JsonObjectMembers, GivesKeysUnescapedAndValuesAsWritten)
{
    auto members = json_object_members(
        " {\"b\" : [1, {\"x\":\"]\"}] ,\"a\\u0041\":\"q\\\"\\\\\",\"b\":-1.50e3, \"\":{} , \"n\" : null } ");
    ASSERT_TRUE(members);
    std::vector<std::pair<std::string, std::string>> got;
    for (auto const& m : *members)
        got.emplace_back(m.key, std::string(m.value));
    std::vector<std::pair<std::string, std::string>> const expected{
        {"b", R"([1, {"x":"]"}])"}, {"aA", R"("q\"\\")"}, {"b", "-1.50e3"}, {"", "{}"}, {"n", "null"}};
    EXPECT_EQ(got, expected);
    // An empty object gives an empty list. Anything that is not an object, even a string that
    // holds "{}", gives no list at all.
    EXPECT_EQ(json_object_members("{}")->size(), 0u);
    for (char const* other : {"[]", "\"{}\"", "1", "null"})
        EXPECT_FALSE(json_object_members(other)) << other;
}

namespace {

// The members of an object read with the outline are the members read
// without it, down to the bytes their values are views of.
void expect_members_as_walked(std::string_view text, JsonOutline const& outline, std::string const& name)
{
    auto const walked = json_object_members(text);
    auto const jumped = json_object_members(text, &outline);
    ASSERT_EQ(walked.has_value(), jumped.has_value()) << name;
    if (!walked)
        return;
    ASSERT_EQ(walked->size(), jumped->size()) << name;
    for (std::size_t i = 0; i < walked->size(); ++i) {
        EXPECT_EQ((*walked)[i].key, (*jumped)[i].key) << name;
        // Comparing the data pointers, not the contents, shows that both paths return views of the
        // same bytes.
        EXPECT_EQ((*walked)[i].value.data(), (*jumped)[i].value.data()) << name;
        EXPECT_EQ((*walked)[i].value.size(), (*jumped)[i].value.size()) << name;
    }
}

}

TEST(JsonOutline, MembersReadByTheOutlineAreTheMembersWalked)
{
    // Each level opens an object with an array under a and then goes one level deeper under b,
    // around a final [2]. Each closing adds a c member after the inner value, so depth grows by
    // one object per level.
    auto nested = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i)
            text += R"({"a":[1,{"x":"]"}],"b":)";
        text += "[2]";
        for (std::size_t i = 0; i < levels; ++i)
            text += R"(,"c":{"d":[3]}})";
        return text;
    };
    // Builds count + 1 small arrays inside one array, plus a repeated key a. Once count passes
    // max_outline_spans, the outline cannot hold every container.
    auto many = [](std::size_t count) {
        std::string text = R"({"a":[)";
        for (std::size_t i = 0; i < count; ++i)
            text += "[0],";
        return text + R"([0]],"b":{"c":[1]},"d":[2],"a":{"e":{}}})";
    };
    struct Case {
        char const* name;
        std::string text;
        // The containers opening within the outline's levels, or -1 for
        // more than the outline holds.
        long spans;
    };
    // Empty containers open no span in these counts. The empty-containers case has ten containers
    // but four spans: the outer object and the non-empty values of c, d and f.
    Case const cases[] = {
        {"nested", R"({"a":{"b":{"c":[1,[2,{"d":3}]]}},"e":[{"f":{"g":4}}]})", 8},
        {"quotes and brackets in strings", R"({"k\"}":"]}\"[{","v":["\"]",{"x":"}\\"}],"w":"\\","y":{"[":"{"}})", 4},
        {"a key twice", R"({"a":[1],"b":2,"a":{"c":[3]},"b":{"d":{}}})", 5},
        {"empty containers", R"({"a":{},"b":[],"c":[{}],"d":{"e":[]},"f":[[],{}]})", 4},
        {"blanks and a byte order mark", "\xef\xbb\xbf {\n \"a\" : [ 1 , { \"b\" : [ ] } ] ,\t\"c\":{ } ,\"d\" : {\"e\":0}\r} ",
            4},
        {"deeper than the outline", nested(outline_levels + 3), -1},
        {"as deep as the outline", nested(outline_levels), -1},
        {"more containers than the outline holds", many(max_outline_spans + 10), -1},
        {"an object without members", "{}", 0},
        {"not an object", R"([{"a":[1]},{"b":{}}])", 4},
    };
    // The outline must refer to the checked text itself and never hold more than
    // max_outline_spans. When it is full or too shallow, members read with it must still match the
    // walked ones.
    for (auto const& c : cases) {
        ASSERT_TRUE(parse_json_text(c.text)) << "the case itself is wrong: " << c.name;
        JsonOutline outline;
        ASSERT_TRUE(is_json_text(c.text, outline)) << c.name;
        EXPECT_EQ(outline.text.data(), c.text.data()) << c.name;
        if (c.spans >= 0)
            EXPECT_EQ(outline.spans.size(), static_cast<std::size_t>(c.spans)) << c.name;
        EXPECT_LE(outline.spans.size(), max_outline_spans) << c.name;
        expect_members_as_walked(c.text, outline, c.name);
        // Each span is one whole container, in text order; the objects among
        // them, at any level, read alike both ways too.
        std::size_t previous = 0;
        for (auto const& span : outline.spans) {
            EXPECT_TRUE(span.start >= previous && span.end <= c.text.size()) << c.name;
            // previous is one past the last start, so each span must begin strictly after the one
            // before it.
            previous = span.start + 1;
            std::string_view const value(c.text.data() + span.start, span.end - span.start);
            auto const parsed = parse_json_text(value);
            ASSERT_TRUE(parsed && !parsed->empty() && (parsed->is_object() || parsed->is_array()))
                << c.name << ": " << value;
            expect_members_as_walked(value, outline, c.name);
        }
        // An object within the text read by itself, and the same text in
        // another buffer (for which the outline is not trusted), read alike.
        auto const deep = c.text.rfind(R"({"d":)");
        if (deep != std::string::npos)
            expect_members_as_walked(std::string_view(c.text).substr(deep, c.text.find('}', deep) + 1 - deep), outline,
                c.name);
        std::string const copy = c.text;
        expect_members_as_walked(copy, outline, c.name);
    }
    // No outline for what is not JSON.
    JsonOutline outline;
    // The trailing comma comes after containers have already opened. Even so, the failed check
    // leaves both the spans and the text empty.
    EXPECT_FALSE(is_json_text(R"({"a":[1,{"b":[2]}],)", outline));
    EXPECT_TRUE(outline.spans.empty());
    EXPECT_TRUE(outline.text.empty());
}

TEST(DescribeJsonValue, NamesTheKindAndTheValue)
{
    struct Case {
        char const* input;
        char const* description;
    };
    // Integers above the signed 64-bit maximum are still described as integer. Doubles use the
    // shortest format, and strings are shown with their escapes written back.
    Case const cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"7", "integer `7`"},
        {"-5", "integer `-5`"},
        {"9223372036854775808", "integer `9223372036854775808`"},
        {"1.0", "floating point `1.0`"},
        {"1e16", "floating point `1e16`"},
        {R"("a\"b\\c\nd")", R"(string "a\"b\\c\nd")"},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe_json_value(*parse_json_text(c.input)), c.description) << c.input;
}
