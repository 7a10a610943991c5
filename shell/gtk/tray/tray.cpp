// The shell's menu-bar icons on the GTK backend: the configured icon, made
// while the application is built, the icons the setup hook builds, and a word
// on standard error when no tray host shows them.

#include "gtk_backend.hpp"
#include "services/services_start.hpp"
#include "tray/tray_icon.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

#include <cstdlib>

namespace zorvik::shell {

namespace {

// The icons' PNG files, for StatusNotifierItem hosts that draw only files,
// go to a folder of the user's runtime folder (private to the user, gone at
// logout), written anew at each start; without one, hosts get pixels only.
std::string tray_icon_folder(std::string const& identifier)
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return {};
    return std::string(runtime) + "/" + identifier + "/tray-icons";
}

MouseButton mouse_button(gtk::TrayButton button)
{
    switch (button) {
    case gtk::TrayButton::left:
        return MouseButton::left;
    case gtk::TrayButton::right:
        return MouseButton::right;
    case gtk::TrayButton::middle:
        return MouseButton::middle;
    }
    return MouseButton::left;
}

}

Result<std::string> build_tray(AppHandle app, TrayBuilder builder)
{
    if (!builder.icon || builder.icon->rgba.empty())
        return make_error("the menu-bar icon has no image");
    gtk::TrayIconSettings entry;
    entry.rgba = builder.icon->rgba;
    entry.width = static_cast<int>(builder.icon->width);
    entry.height = static_cast<int>(builder.icon->height);
    entry.image = builder.icon_as_template ? gtk::TrayImage::template_image : gtk::TrayImage::colour;
    // The title names the icon in a host's settings and to screen readers;
    // it is not drawn beside the icon.
    entry.name = app->context.identifier + "-" + builder.id;
    entry.title = builder.title.value_or(app->context.product_name);
    entry.tooltip = builder.tooltip.value_or("");
    entry.icon_folder = tray_icon_folder(app->context.identifier);
    if (builder.menu)
        for (auto const& item : builder.menu->items)
            entry.menu.push_back({item.id, item.text, item.enabled});
    entry.menu_on_left_click = builder.menu_on_left_click;
    std::string id = builder.id;
    if (auto handler = builder.on_tray_icon_event)
        entry.on_click = [app, id, handler](gtk::TrayClick click) {
            TrayIconEvent event;
            event.kind = click.kind == gtk::TrayClickKind::double_click ? TrayIconEventKind::double_click
                                                                        : TrayIconEventKind::click;
            event.button = mouse_button(click.button);
            event.button_state
                = click.state == gtk::TrayButtonState::pressed ? ButtonState::pressed : ButtonState::released;
            event.tray_id = id;
            handler(app, event);
        };
    if (auto handler = builder.on_menu_event)
        entry.on_menu_item = [app, handler](std::string const& item) { handler(app, MenuEvent{item}); };
    if (auto added = gtk::add_tray_icon(std::move(entry)); !added)
        return added.error();
    return id;
}

}

namespace zorvik::gtk {

namespace {

// A tray host embeds new icons within moments; one that has not after this
// long is taken to be missing.
constexpr guint tray_host_wait_seconds = 5;

// Without a tray host (a panel that shows StatusNotifierItems or has an X11
// notification area, or a stand-alone tray) the icons never show, and with
// them goes the menu's way to quit and to show the main window; the user
// learns the other ways once.
gboolean tell_if_no_tray_host(gpointer data)
{
    auto const* app = static_cast<shell::App const*>(data);
    if (!tray_icons_shown())
        shell::print_error("No system tray shows the icons of " + app->context.product_name
            + ": press Ctrl+Q in one of its windows to quit, and launch it again to show the main window");
    return G_SOURCE_REMOVE;
}

}

void start_configured_tray(shell::AppHandle app)
{
    g_timeout_add_seconds(tray_host_wait_seconds, tell_if_no_tray_host, app);
    auto const& configured = app->context.tray_icon;
    if (!configured)
        return;
    auto builder = shell::new_tray_builder(app);
    builder.icon = configured->icon;
    builder.icon_as_template = configured->icon_as_template;
    builder.menu_on_left_click = configured->menu_on_left_click;
    // No menu and no handlers: the configuration cannot give this icon any.
    if (auto built = shell::build_tray(app, std::move(builder)); !built)
        shell::print_error("The configured menu-bar icon cannot be shown: " + built.error().message);
}

}
