// Any payload of "deep-link://new-url" through handle_open_url: it emits
// "oauth-callback" only when the whole payload is a JSON array of URL texts,
// once per callback URL in the array's order, each as a JSON string of the
// URL's text form; it touches no record and no window.

#include "app.hpp"
#include "harness.hpp"
#include "urls.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

constexpr std::string_view k_callback_prefix = "zorvik://oauth/callback";

void check_url_text(std::string const& url)
{
    auto text = url_to_text(url);
    if (!text)
        return;
    for (char c : *text)
        fuzz::require(c != '\t' && c != '\n' && c != '\r', "the text form holds no tab or line break", url);
    fuzz::require(url_to_text(*text) == text, "the text form of a text form is itself", url);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto& h = fuzz::harness();
    fuzz::reset(h);
    std::string const payload(reinterpret_cast<char const*>(data), size);

    // What the payload should give, from the readers underneath.
    std::vector<std::string> expected;
    if (auto urls = parse_url_list(payload))
        for (auto const& url : *urls)
            if (url.starts_with(k_callback_prefix))
                expected.push_back(url);
    if (auto value = parse_json_text(payload); value && value->is_array())
        for (auto const& element : *value)
            if (element.is_string())
                check_url_text(element.get<std::string>());

    auto const before = fuzz::snapshot(h);
    handle_open_url(h.app, Event{"deep-link://new-url", 1, payload});

    fuzz::require(h.emitted.size() == expected.size(), "one oauth-callback per callback URL", payload);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        fuzz::require(h.emitted[i].name == "oauth-callback", "the event is oauth-callback");
        auto const sent = fuzz::parsed_or_die(h.emitted[i].payload, "the payload is JSON");
        fuzz::require(sent.is_string() && sent.get<std::string>() == expected[i], "the payload is the URL's text form",
            h.emitted[i].payload);
    }
    fuzz::require(fuzz::snapshot(h) == before, "a URL-scheme event changes no record and no window", payload);
    return 0;
}
