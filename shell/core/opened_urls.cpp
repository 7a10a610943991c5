// Opened URLs of the application's schemes, as every backend's URL-scheme
// service announces and keeps them. Some carry secrets (a sign-in callback's
// tokens): the application's rule names those, and only its own listener
// hears them.

#include "app.hpp"

namespace zorvik::shell::core {

namespace {

bool is_private(App const& app, std::string_view url)
{
    Plugin const* service = find_plugin(app, "deep-link");
    return service && service->private_url && service->private_url(url);
}

}

Status announce_opened_urls(App& app, std::string payload_json)
{
    constexpr std::string_view name = "deep-link://new-url";
    auto urls = parse_json_text(payload_json);
    if (!urls || !urls->is_array())
        return emit_event(&app, name, std::move(payload_json), ToPages::none);
    Json for_pages = Json::array();
    for (auto const& url : *urls)
        if (!url.is_string() || !is_private(app, url.get_ref<std::string const&>()))
            for_pages.push_back(url);
    if (for_pages.empty())
        return emit_event(&app, name, std::move(payload_json), ToPages::none);
    if (for_pages.size() == urls->size())
        return emit_event(&app, name, std::move(payload_json), ToPages::same);
    return emit_event(&app, name, std::move(payload_json), ToPages::other, for_pages.dump());
}

std::optional<std::vector<std::string>> urls_to_keep(App const& app, std::vector<std::string> const& urls)
{
    std::vector<std::string> kept;
    for (auto const& url : urls)
        if (!is_private(app, url))
            kept.push_back(url);
    if (kept.empty())
        return std::nullopt;
    return kept;
}

}
