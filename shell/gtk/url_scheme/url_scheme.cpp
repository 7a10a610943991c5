// The URL-scheme service on Linux. The desktop entry registers the program
// for its schemes (x-scheme-handler/zorvik), so the browser starts it with the
// URL; a later launch hands its URLs to the running instance, and the first
// launch keeps its own. Either way they are announced as "deep-link://new-url"
// with the JSON array of URLs. URLs carry sign-in tokens: nothing here writes
// them anywhere but to that event, the pages hear it without the URLs that the
// application keeps to itself (sign-in callbacks, which reach pages only once
// the application has taken them), and the URLs a page may ask for later
// ("plugin:deep-link|get_current") never include one either.
//
// A first launch's URLs are held back until the pages can hear them. The
// windows exist once the loop is ready, but their pages are still loading, and
// an event reaches only pages that listen; a sign-in callback that started the
// program would be lost. So they wait until the page of every window listens
// for the event that sign-in callbacks reach pages as. The application's own
// listener of "deep-link://new-url" passes each callback on under that name.
// The wait is bounded: a page whose script failed never listens, so after a
// while the URLs go to the pages that do; a window that closes meanwhile is
// no longer waited for.

#include "url_scheme/url_scheme.hpp"
#include "gtk_backend.hpp"
#include "services/services_start.hpp"

#include "core/app.hpp"
#include "core/service.hpp"

#include <zorvik/shell/shell.hpp>

#include <algorithm>
#include <mutex>

namespace zorvik::gtk {

namespace {

constexpr std::string_view callback_page_event = "oauth-callback";
// Far longer than any page takes to load, even on a loaded machine.
constexpr guint hold_limit_seconds = 20;

struct Received {
    std::mutex mutex;
    std::optional<std::vector<std::string>> current;
    // While true, URLs wait in `held` in the order they came, the first
    // launch's first, so that a later launch cannot overtake them.
    bool holding{false};
    std::vector<std::vector<std::string>> held;
};

Received& received()
{
    static Received instance;
    return instance;
}

void announce(shell::AppHandle app, std::vector<std::string> const& urls)
{
    // Nobody to tell when emitting fails: the page side cannot be reached.
    (void)shell::core::announce_opened_urls(*app, shell::Json(urls).dump());
}

// Announces the URLs now, or keeps them while the first launch's wait.
void receive(shell::AppHandle app, std::vector<std::string> const& arguments)
{
    auto urls = scheme_urls(arguments, app->context.deep_link_schemes);
    if (urls.empty())
        return;
    {
        std::lock_guard lock(received().mutex);
        received().current = shell::core::urls_to_keep(*app, urls);
        if (received().holding) {
            received().held.push_back(std::move(urls));
            return;
        }
    }
    announce(app, urls);
}

bool every_page_hears_callbacks(shell::AppHandle app)
{
    auto const labels = window_labels();
    return std::all_of(labels.begin(), labels.end(),
        [app](std::string const& label) { return shell::page_listens(app, label, callback_page_event); });
}

enum class Release { when_pages_listen, now };

// Ends the wait once every page listens, or at once when the wait is over;
// announces what was held, in order.
void release_held(shell::AppHandle app, Release release)
{
    std::vector<std::vector<std::string>> ready;
    {
        std::lock_guard lock(received().mutex);
        if (!received().holding || (release == Release::when_pages_listen && !every_page_hears_callbacks(app)))
            return;
        received().holding = false;
        ready.swap(received().held);
    }
    // Announced from the loop, not from inside the page's listen command.
    run_on_main([app, ready = std::move(ready)] {
        for (auto const& urls : ready)
            announce(app, urls);
    });
}

gboolean on_hold_limit(gpointer data)
{
    auto app = static_cast<shell::AppHandle>(data);
    release_held(app, Release::now);
    return G_SOURCE_REMOVE;
}

void hold_first_launch_urls(shell::AppHandle app)
{
    auto urls = scheme_urls(launch_arguments(), app->context.deep_link_schemes);
    if (urls.empty())
        return;
    {
        std::lock_guard lock(received().mutex);
        received().current = shell::core::urls_to_keep(*app, urls);
        received().holding = true;
        received().held.push_back(std::move(urls));
    }
    shell::add_page_listen_hook(app, [app](shell::PageListener const& listener) {
        if (listener.event == callback_page_event)
            release_held(app, Release::when_pages_listen);
    });
    app->window_event_listeners.push_back([](shell::AppHandle app, shell::WindowRef const&, shell::WindowEvent& event) {
        if (event.kind == shell::WindowEventKind::destroyed)
            release_held(app, Release::when_pages_listen);
    });
    g_timeout_add_seconds(hold_limit_seconds, on_hold_limit, app);
    release_held(app, Release::when_pages_listen);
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
    set_launch_urls_hook([app](std::vector<std::string> const& urls) { receive(app, urls); });
    // The setup hook has started listening by the time the loop is ready;
    // the pages follow later.
    on_loop_ready([app] { hold_first_launch_urls(app); });
}

}

namespace zorvik::shell {

void forget_opened_urls(AppHandle)
{
    std::lock_guard lock(gtk::received().mutex);
    gtk::received().current.reset();
}

}
