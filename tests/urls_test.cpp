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
        // Dot segments of the path go, as the URL Standard resolves them.
        {"zorvik://oauth/x/../callback?a=/../b", "zorvik://oauth/callback?a=/../b"},
        {"zorvik://oauth/./callback#/..", "zorvik://oauth/callback#/.."},
        {"zorvik://oauth/%2e%2E/x/%2E/callback", "zorvik://oauth/x/callback"},
        {"zorvik://oauth/callback/..", "zorvik://oauth/"},
        {"zorvik://oauth/callback/.", "zorvik://oauth/callback/"},
        {"zorvik://oauth/..", "zorvik://oauth/"},
        {"zorvik://oauth/a..b/.x/", "zorvik://oauth/a..b/.x/"},
        {"zorvik:/a/..//callback", "zorvik:/.//callback"},
        {"zorvik:a/../b", "zorvik:a/../b"},
        // User information and port, as the URL Standard reads them: an empty
        // one goes, the rest stays, encoded where the Standard encodes.
        {"zorvik://@oauth/callback?x", "zorvik://oauth/callback?x"},
        {"zorvik://:@oauth:/callback", "zorvik://oauth/callback"},
        {"zorvik://a:b@c@oauth:0099/callback", "zorvik://a:b%40c@oauth:99/callback"},
        {"zorvik://user name@oauth/", "zorvik://user%20name@oauth/"},
        {"zorvik://oauth:0/", "zorvik://oauth:0/"},
        {"zorvik://[0:0:0:0:0:0:0:1]:80/", "zorvik://[::1]:80/"},
        {"zorvik://[::ffff:1.2.3.4]/", "zorvik://[::ffff:102:304]/"},
        {"zorvik://o\xc3\xa9/", "zorvik://o%C3%A9/"},
        {"zorvik:///callback", "zorvik:///callback"},
        {"zorvik://oauth/callback?access_token=a#x#y", "zorvik://oauth/callback?access_token=a#x#y"},
        {"zorvik://oauth#a b`", "zorvik://oauth#a%20b%60"},
        {"not a url", std::nullopt},
        {"zorvik://host:port/", std::nullopt},
        {"zorvik://oauth:65536/", std::nullopt},
        {"zorvik://a@/callback", std::nullopt},
        {"zorvik://:99/callback", std::nullopt},
        {"zorvik://o auth/", std::nullopt},
        {"zorvik://o^/", std::nullopt},
        {"zorvik://[::1/", std::nullopt},
        {"zorvik://[::1]x/", std::nullopt},
        {"zorvik://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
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

TEST(SignInCallback, OnlyTheExactPathIsTheCallback)
{
    struct Case {
        char const* url;
        CallbackForm form;
    };
    Case const cases[] = {
        {"zorvik://oauth/callback", CallbackForm::callback},
        {"zorvik://oauth/callback?access_token=a&refresh_token=r&expires_in=60", CallbackForm::callback},
        {"zorvik://oauth/callback#x", CallbackForm::callback},
        {"zorvik://oauth/callbackEVIL?access_token=a", CallbackForm::lookalike},
        {"zorvik://oauth/callback/", CallbackForm::lookalike},
        {"zorvik://oauth/callback%3Fx", CallbackForm::lookalike},
        {"zorvik://oauth/callbac", CallbackForm::other},
        // Under the URL Standard these have the host "oauth" and the path
        // "/callback", as the browser that opened them sees it.
        {"zorvik://evil@oauth/callback", CallbackForm::callback},
        {"zorvik://a@oauth/callback?access_token=a", CallbackForm::callback},
        {"zorvik://@oauth/callback", CallbackForm::callback},
        {"zorvik://oauth:/callback", CallbackForm::callback},
        {"zorvik://oauth:99/callback", CallbackForm::callback},
        {"zorvik://oauth:1/callback", CallbackForm::callback},
        {"zorvik://a:b@c@OAuth:0099/x/../callback#y", CallbackForm::callback},
        {"zorvik://a@oauth/callbackEVIL", CallbackForm::lookalike},
        {"zorvik://oauth@evil/callback", CallbackForm::other},
        {"zorvik:///callback", CallbackForm::other},
        {"zorvik:/oauth/callback", CallbackForm::other},
        {"zorvik://OAUTH/callback?access_token=a", CallbackForm::callback},
        {"zorvik://OAuth/callbackEVIL", CallbackForm::lookalike},
        {"zorvik://oauth/Callback", CallbackForm::other},
        {"zorvik://oauthx/callback", CallbackForm::other},
        {"zorvik://oauth", CallbackForm::other},
        {"https://oauth/callback", CallbackForm::other},
    };
    for (auto const& c : cases)
        EXPECT_EQ(callback_form(c.url), c.form) << c.url;
}

// What the URL-scheme service keeps from the pages: every text that reads as
// the callback or begins like it, in any spelling the reader takes for it,
// even where the rest of it is no URL at all.
TEST(SignInCallback, EverySpellingOfTheCallbackHasItsForm)
{
    for (char const* text : {"zorvik://oauth/callback?access_token=a", "ZORVIK://OAUTH/callback?access_token=a",
             "zorvik://oauth/x/../callback?access_token=a", "zorvik://oauth/%2e/callback", " zorvik://oauth/call\tback",
             "zorvik://oauth/callbackEVIL?access_token=a", "zorvik://oauth/callback?access_token=a#x#y",
             "zorvik://oauth/callback?access_token=a b[]", "zorvik://a@oauth/callback?access_token=a",
             "zorvik://oauth:99/callback?access_token=a", "zorvik://oauth:x/callback?access_token=a",
             "zorvik://oauth:99x/callback?access_token=a"})
        EXPECT_TRUE(has_callback_form(text)) << text;
    for (char const* text : {"zorvik://oauth/other?access_token=a", "zorvik://open/callback",
             "zorvik://oauth/callback/..?access_token=a", "https://oauth/callback", "zorvik:oauth/callback",
             "oauth/callback", ""})
        EXPECT_FALSE(has_callback_form(text)) << text;
    // The reader takes each of those as no URL at all, yet they have the form.
    EXPECT_FALSE(url_to_text("zorvik://oauth:x/callback?access_token=a"));
    EXPECT_FALSE(url_to_text("zorvik://oauth:99x/callback?access_token=a"));
}

TEST(SignInCallback, TakenOnceWhileASignInIsPendingAndForTenMinutesAtMost)
{
    using namespace std::chrono_literals;
    auto const t0 = SignInWait::Clock::time_point{} + 1h;
    SignInWait wait;
    EXPECT_FALSE(take_sign_in_callback(wait, t0)) << "no sign-in started";

    begin_sign_in(wait, t0);
    EXPECT_TRUE(take_sign_in_callback(wait, t0 + 9min));
    EXPECT_FALSE(take_sign_in_callback(wait, t0 + 9min)) << "the first callback ended it";

    begin_sign_in(wait, t0);
    EXPECT_FALSE(take_sign_in_callback(wait, t0 + 10min + 1ms)) << "too late";
    EXPECT_FALSE(take_sign_in_callback(wait, t0 + 1min)) << "and over";

    begin_sign_in(wait, t0);
    begin_sign_in(wait, t0 + 5min);
    EXPECT_TRUE(take_sign_in_callback(wait, t0 + 14min)) << "a second start renews the wait";

    begin_sign_in(wait, t0);
    end_sign_in(wait);
    EXPECT_FALSE(take_sign_in_callback(wait, t0)) << "signed out";
}

TEST(ExternalAddress, OnlyWebAndMailAddressesPass)
{
    for (char const* text : {"https://example.test/a b", "HTTP://example.test", "mailto:a@example.test", "Https:x"})
        EXPECT_TRUE(check_external_address(text)) << text;
    struct Case {
        char const* text;
        char const* what;
    };
    Case const cases[] = {
        {"file:///etc/passwd", "a `file` address"},
        {"javascript:alert(1)", "a `javascript` address"},
        {"tel:+15550100", "a `tel` address"},
        {"zorvik://oauth/callback", "a `zorvik` address"},
        {"/usr/bin/xterm", "a text without a scheme"},
        {" https://example.test", "a text without a scheme"},
        {"-e https://example.test", "a text without a scheme"},
        {"", "a text without a scheme"},
    };
    for (auto const& c : cases) {
        auto status = check_external_address(c.text);
        ASSERT_FALSE(status) << c.text;
        EXPECT_EQ(status.error().message,
            std::string("open_external opens only http, https and mailto addresses, not ") + c.what);
    }
}
