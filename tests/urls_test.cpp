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
        {"not a url", std::nullopt},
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
