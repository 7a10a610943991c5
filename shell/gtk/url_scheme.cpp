// The URL-scheme service on Linux. The desktop entry registers the program
// for its schemes (x-scheme-handler/zorvik), so the browser starts it with the
// URL; a later launch hands its URLs to the running instance, and the first
// launch keeps its own. Either way they are announced as "deep-link://new-url"
// with the JSON array of URLs. URLs carry sign-in tokens: nothing here writes
// them anywhere but to that event.

#include "url_scheme.hpp"
#include "gtk_backend.hpp"
#include "services_start.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

#include <algorithm>
#include <mutex>

namespace zorvik::gtk {

namespace {

struct Received {
    std::mutex mutex;
    std::optional<std::vector<std::string>> current;
};

Received& received()
{
    static Received instance;
    return instance;
}

void announce(shell::AppHandle app, std::vector<std::string> const& arguments)
{
    auto urls = scheme_urls(arguments, app->context.deep_link_schemes);
    if (urls.empty())
        return;
    {
        std::lock_guard lock(received().mutex);
        received().current = urls;
    }
    // Nobody to tell when emitting fails: the page side cannot be reached.
    (void)shell::emit_to_all(app, "deep-link://new-url", shell::Json(urls).dump());
}

}

std::vector<std::string> scheme_urls(std::vector<std::string> const& arguments, std::vector<std::string> const& schemes)
{
    std::vector<std::string> urls;
    for (auto const& argument : arguments) {
        auto colon = argument.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        // Schemes are case-insensitive; the event carries the URL as given,
        // and its reader writes the scheme in lower case.
        std::string scheme = argument.substr(0, colon);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end())
            urls.push_back(argument);
    }
    return urls;
}

std::optional<std::vector<std::string>> current_scheme_urls()
{
    std::lock_guard lock(received().mutex);
    return received().current;
}

void start_url_scheme(shell::AppHandle app)
{
    if (!shell::core::find_plugin(*app, "deep-link"))
        return;
    set_launch_urls_hook([app](std::vector<std::string> const& urls) { announce(app, urls); });
    // The first launch's own URLs wait until the setup hook has started
    // listening for them.
    on_loop_ready([app] { announce(app, launch_arguments()); });
}

}
