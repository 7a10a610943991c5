#pragma once

// What the files of the GTK backend share among themselves: the main-thread
// dispatch, the process's launch arguments, the native window of a label and
// the hooks through which one file tells another about events it owns (a later
// launch handing over URLs, a window coming or going). Nothing outside
// shell/gtk includes this header; the application sees only the shell API.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include <zorvik/shell/shell.hpp>

namespace zorvik::gtk {

// GTK and WebKit may only be touched on the main thread. Worker threads hand
// their results back through this; from the main thread itself the work is
// queued too (never run inline), so callers get the same ordering everywhere.
void run_on_main(std::function<void()> work);

// True on the thread that runs the GTK main loop.
bool on_main_thread();

// The arguments this process was started with, without the program name and
// without the backend's own flags (such as --automation). A first launch that
// the system started for a URL finds the URL here.
std::vector<std::string> const& launch_arguments();

// The launch options ("--name") this process was started with, other than
// the backend's own. Those that name a shortcut of the global-shortcut
// service are actions (launch_actions); the rest ("--minimized") change
// nothing.
std::vector<std::string> const& launch_options();

// Of `options`, those that name a shortcut of the global-shortcut service,
// without their "--", in their order.
std::vector<std::string> launch_actions(shell::AppHandle app, std::vector<std::string> const& options);

// Does what the key of the shortcut named `name` does: a press and a release
// reach the global-shortcut service's handler. Nothing for a name that the
// service does not know.
void run_shortcut_action(shell::AppHandle app, std::string_view name);

// Called on the main thread when a later launch of the program handed over
// non-empty arguments (URLs from the system). The URL-scheme service sets it;
// until it is set, handed-over URLs are dropped. A later launch with no
// arguments is the reopen run event and never reaches this hook.
using LaunchUrlsHook = std::function<void(std::vector<std::string> const& urls)>;
void set_launch_urls_hook(LaunchUrlsHook hook);
void deliver_launch_urls(std::vector<std::string> const& urls);

// The top-level GTK window that shows the page of a label, or nullptr when no
// such window exists (never created, or closed).
GtkWindow* native_window(std::string_view label);

// Labels of the windows that exist now, in creation order.
std::vector<std::string> window_labels();

// Called on the main thread after the event loop is ready and the configured
// windows and the setup hook have run; services that must wait for a running
// loop (delivering the first launch's URLs) register here.
void on_loop_ready(std::function<void()> work);

// Called once by build_app, after the web context exists and before the loop
// runs: the system services start here (the configured menu-bar icon, the
// URL-scheme hook). The services' files define it.
void start_services(shell::AppHandle app);

}
