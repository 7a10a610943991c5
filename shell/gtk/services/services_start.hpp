#pragma once

// How the system services' files start their parts when the application is
// built (start_services, declared in gtk_backend.hpp, calls these in order).

#include <zorvik/shell/shell.hpp>

namespace zorvik::gtk {

// tray/tray.cpp: the menu-bar icon that the configuration describes.
void start_configured_tray(shell::AppHandle app);
// url_scheme/url_scheme.cpp: URLs from this launch and from later launches.
void start_url_scheme(shell::AppHandle app);
// autostart/autostart.cpp: whether launch at login is on (the entry exists).
shell::Result<bool> launch_at_login_enabled(shell::AppHandle app);
// services/service_commands.cpp: the page-side commands of the system services.
void start_service_commands(shell::AppHandle app);

}
