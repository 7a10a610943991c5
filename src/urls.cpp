// The URL-scheme sign-in callback: opened URLs of the application's scheme
// reach every page as "oauth-callback".

#include <uriparser/Uri.h>

#include <cctype>

#include "app.hpp"
#include "urls.hpp"

namespace zorvik {

using namespace shell;

namespace {
constexpr std::string_view k_callback_prefix = "zorvik://oauth/callback";
}

std::optional<std::string> url_to_text(std::string_view text)
{
    UriUriA uri;
    char const* error_position = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error_position) != URI_SUCCESS)
        return std::nullopt;
    bool const absolute = uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first;
    auto const scheme_length = absolute ? static_cast<std::size_t>(uri.scheme.afterLast - uri.scheme.first) : 0;
    uriFreeUriMembersA(&uri);
    if (!absolute)
        return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < scheme_length; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

std::optional<std::vector<std::string>> parse_url_list(std::string_view payload)
{
    auto value = parse_json_text(payload);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> urls;
    for (auto const& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        auto text = url_to_text(element.get_ref<std::string const&>());
        if (!text)
            return std::nullopt;
        urls.push_back(std::move(*text));
    }
    return urls;
}

void handle_open_url(AppHandle app, Event const& event)
{
    auto urls = parse_url_list(event.payload);
    if (!urls)
        return;
    for (auto const& url : *urls) {
        if (!url.starts_with(k_callback_prefix))
            continue;
        std::string payload;
        append_json_string(payload, url);
        (void)emit_to_all(app, "oauth-callback", std::move(payload));
    }
}

}
