// Placeholders for the system services of the desktop program until their
// own files provide them (see services.cmake). Each answers a plain error, so
// the program runs with windows and pages and reports every service it lacks;
// none pretends success.

#include "gtk_backend.hpp"

#include <zorvik/shell/shell.hpp>

namespace zorvik::shell {

namespace {
Error missing(char const* what)
{
    return make_error(std::string(what) + " is not available in this build of the desktop program");
}
}

Status register_shortcut(AppHandle, Shortcut const&) { return missing("the global-shortcut service"); }
// The setup hook cannot go on without its menu-bar icon, so this one stands in
// for it without showing anything, and says so.
Result<std::string> build_tray(AppHandle app, TrayBuilder builder)
{
    print_error("The menu-bar icon is not shown: this build has no tray service yet");
    (void)app;
    return builder.id;
}
Status open_with_system(AppHandle, std::string const&) { return missing("the system opener"); }
void forget_opened_urls(AppHandle) { }
Status show_system_notification(AppHandle, Notification const&) { return missing("the notification service"); }
Status enable_launch_at_login(AppHandle) { return missing("launch at login"); }
Status disable_launch_at_login(AppHandle) { return missing("launch at login"); }

}

namespace zorvik::gtk {
void start_services(shell::AppHandle) { }
}
