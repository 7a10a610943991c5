#include <gtest/gtest.h>

#include "urls.hpp"

using namespace zorvik;

TEST(UrlText, LowerCasesTheSchemeAndKeepsTheRest)
{
    struct Case {
        char const* input;
        std::optional<std::string> text;
    };
    Case const cases[] = {
        {"zorvik://oauth/callback?access_token=a&refresh_token=r&expires_in=3600",
            "zorvik://oauth/callback?access_token=a&refresh_token=r&expires_in=3600"},
        {"ZORVIK://oauth/callback?x=1", "zorvik://oauth/callback?x=1"},
        {"ZorVik://OAuth/Callback", "zorvik://OAuth/Callback"},
        {"zorvik://oauth/callbacks/more", "zorvik://oauth/callbacks/more"},
        {"https://example.com/a#b", "https://example.com/a#b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {" \tzorvik://oauth/callback?access_token=a\nb \x01", "zorvik://oauth/callback?access_token=ab"},
        {"zorvik://oauth/callback?state=a b&x=\"<>\"", "zorvik://oauth/callback?state=a%20b&x=%22%3C%3E%22"},
        {"zorvik://oauth/callback?name=J\xc3\xa9", "zorvik://oauth/callback?name=J%C3%A9"},
        {"zorvik://oauth/callback?x={1}|^", "zorvik://oauth/callback?x={1}|^"},
        {"zorvik://oauth/{callback}?p=100%", "zorvik://oauth/%7Bcallback%7D?p=100%"},
        {"zorvik://[::1]/callback", "zorvik://[::1]/callback"},
        {"not a url", std::nullopt},
        {"zorvik://host:port/", std::nullopt},
        {"/relative/path", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(url_to_text(c.input), c.text) << c.input;
}

TEST(UrlList, RefusesThePayloadAsAWhole)
{
    EXPECT_EQ(parse_url_list(R"(["zorvik://a","HTTPS://b"])"), (std::vector<std::string>{"zorvik://a", "https://b"}));
    EXPECT_EQ(parse_url_list("[]"), std::vector<std::string>{});
    for (char const* payload : {R"(["zorvik://a","not a url"])", R"(["zorvik://a",7])", R"("zorvik://a")",
             R"(["zorvik://a"] x)", "not json", R"({"url":"zorvik://a"})"})
        EXPECT_FALSE(parse_url_list(payload)) << payload;
}
