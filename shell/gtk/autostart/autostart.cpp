// The shell's launch at login on Linux: an XDG autostart entry, with the
// launch arguments the autostart service was registered with.

#include "autostart/autostart_entry.hpp"
#include "services/services_start.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

namespace zorvik::gtk {

namespace {

// Builds the settings from the application's context and the registered "autostart" plugin. When
// that plugin is missing, all three entry points below fail with the same text before touching the
// file system.
shell::Result<services::AutostartSettings> autostart_settings(shell::AppHandle app)
{
    auto const* service = shell::core::find_plugin(*app, "autostart");
    if (!service)
        return shell::make_error("the launch-at-login service is not registered");
    services::AutostartSettings settings;
    settings.app_name = app->context.product_name;
    // An empty crate name falls back to "zorvik", so the entry file is then "zorvik.desktop".
    settings.entry_name = app->context.package.crate_name.empty() ? "zorvik" : app->context.package.crate_name;
    settings.args = service->autostart_args;
    return settings;
}

}

shell::Result<bool> launch_at_login_enabled(shell::AppHandle app)
{
    auto settings = autostart_settings(app);
    if (!settings)
        return settings.error();
    return services::autostart_enabled(*settings);
}

}

namespace zorvik::shell {

Status enable_launch_at_login(AppHandle app)
{
    auto settings = gtk::autostart_settings(app);
    if (!settings)
        return settings.error();
    // Looked up only after the settings succeed; when the program's own file cannot be found, no
    // entry is written.
    auto program = services::current_program();
    if (!program)
        return program.error();
    return services::enable_autostart(*settings, *program);
}

Status disable_launch_at_login(AppHandle app)
{
    auto settings = gtk::autostart_settings(app);
    if (!settings)
        return settings.error();
    return services::disable_autostart(*settings);
}

}
