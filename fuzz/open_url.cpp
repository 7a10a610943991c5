// Any payload of "deep-link://new-url" through handle_open_url, with or
// without a sign-in pending (an odd length says it is): it emits
// "oauth-callback" only when the whole payload is a JSON array of URL texts
// and a sign-in is pending, and then only for the first URL whose text form
// is exactly the callback's path, as a JSON string of that text form; it
// touches no record and no window, and the sign-in is over afterwards
// whenever a callback was taken. The URL-scheme service's announcement of
// the same payload tells the pages of no text that has the callback's form.
// Every URL that reads is read again from its text form to the same text, and
// a callback stays the callback with any user information or port added.

#include "app.hpp"
#include "core/app.hpp"
#include "harness.hpp"
#include "url_reader.hpp"
#include "urls.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

void check_url_text(std::string const& url)
{
    auto text = url_to_text(url);
    if (!text)
        return;
    for (char c : *text)
        fuzz::require(c != '\t' && c != '\n' && c != '\r', "the text form holds no tab or line break", url);
    fuzz::require(url_to_text(*text) == text, "the text form of a text form is itself", url);
    auto parts = read_url(*text);
    if (!parts || callback_form(*text) != CallbackForm::callback)
        return;
    fuzz::require(parts->host && parts->scheme == "zorvik" && url_pathname(*parts) == "/callback",
        "a callback has our scheme, a host and the callback's path", url);
    // The browser reads these the same: the host and the path are unchanged.
    parts->username = "user";
    parts->password = "pass%40word";
    parts->port = 99;
    auto const spelled = serialize_url(*parts);
    fuzz::require(
        callback_form(spelled) == CallbackForm::callback, "user information and a port keep a callback", spelled);
    fuzz::require(has_callback_form(spelled), "the pages never hear such a spelling", spelled);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto& h = fuzz::harness();
    fuzz::reset(h);
    bool const pending = (size & 1) != 0;
    auto const now = SignInWait::Clock::now();
    if (pending)
        begin_sign_in(sign_in_wait(), now);
    else
        end_sign_in(sign_in_wait());
    std::string const payload(reinterpret_cast<char const*>(data), size);

    // What the payload should give, from the readers underneath.
    std::vector<std::string> expected;
    if (auto urls = parse_url_list(payload); urls && pending)
        for (auto const& url : *urls)
            if (callback_form(url) == CallbackForm::callback) {
                expected.push_back(url);
                break;
            }
    if (auto value = parse_json_text(payload); value && value->is_array())
        for (auto const& element : *value)
            if (element.is_string())
                check_url_text(element.get<std::string>());

    auto const before = fuzz::snapshot(h);
    handle_open_url(h.app, Event{"deep-link://new-url", 1, payload});

    fuzz::require(h.emitted.size() == expected.size(), "one oauth-callback for a pending sign-in", payload);
    fuzz::require(expected.empty() || !take_sign_in_callback(sign_in_wait(), now), "a taken callback ends the sign-in");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        fuzz::require(h.emitted[i].name == "oauth-callback", "the event is oauth-callback");
        auto const sent = fuzz::parsed_or_die(h.emitted[i].payload, "the payload is JSON");
        fuzz::require(sent.is_string() && sent.get<std::string>() == expected[i], "the payload is the URL's text form",
            h.emitted[i].payload);
    }
    fuzz::require(fuzz::snapshot(h) == before, "a URL-scheme event changes no record and no window", payload);

    h.emitted.clear();
    (void)core::announce_opened_urls(*h.app, payload);
    for (auto const& event : h.emitted) {
        auto const heard = fuzz::parsed_or_die(event.payload, "the pages hear JSON");
        fuzz::require(heard.is_array() && !heard.empty(), "the pages hear a list of URLs", payload);
        for (auto const& url : heard)
            fuzz::require(!url.is_string() || !has_callback_form(url.get_ref<std::string const&>()),
                "no callback reaches a page as an opened URL", payload);
    }
    return 0;
}
