// Start-up, the setup hook and the handlers of windows, the menu-bar icon,
// its menu and the run loop.

#include <cstdlib>
#include <optional>

#include <zorvik/context.hpp>

#include "app.hpp"
#include "records.hpp"
#include "shortcuts.hpp"
#include "urls.hpp"
#include "window_table.hpp"

namespace zorvik {

using namespace shell;

namespace {

constexpr std::size_t k_context_stack_bytes = 8 * 1024 * 1024;
constexpr char k_context_thread_name[] = "generating application context";

// Shows a hidden window, hides a visible one; a failed question counts as
// hidden.
void toggle_window(WindowRef const& window)
{
    auto visible = is_window_visible(window);
    if (visible && *visible) {
        (void)hide_window(window);
        return;
    }
    show_and_focus(window);
}

// What the pages make of a theme: "system" follows the desktop, "dark" is
// dark, and any other value is light.
Appearance appearance_of_theme(std::string_view theme)
{
    if (theme == "system")
        return Appearance::system;
    return theme == "dark" ? Appearance::dark : Appearance::light;
}

// The engine's own drop-down lists and date pickers take the theme that the
// pages take from the same event; a payload that is not a record changes
// nothing, as it changes nothing in the pages.
void follow_theme_of_pages(AppHandle app)
{
    auto listening = listen_event(app, "preferences-changed", [app](Event const& event) {
        auto value = parse_json_text(event.payload);
        auto preferences = value ? preferences_from_json(*value) : make_error("not JSON");
        if (preferences)
            set_appearance(app, appearance_of_theme(preferences->general.theme));
    });
    // The name is valid; an invalid one would be a broken invariant.
    if (!listening) {
        print_error("invalid event name for the theme listener: " + listening.error().message);
        std::abort();
    }
}

// The tray window starts hidden, and its page would share the one web process
// with the main page as both start; it loads once the main page has shown its
// first view (or sooner, when the tray window is shown first).
void load_tray_page_after_main_view(AppHandle app)
{
    auto listening = listen_event(app, "main-view-shown", [app](Event const&) { load_waiting_pages(app); });
    // The name is valid; an invalid one would be a broken invariant.
    if (!listening) {
        print_error("invalid event name for the main view listener: " + listening.error().message);
        std::abort();
    }
}

void register_global_shortcuts(AppHandle app)
{
    if (auto status = register_shortcut(app, quick_add_shortcut()); !status) {
        print_error("Failed to setup global shortcuts: " + status.error().message);
        return;
    }
    if (auto status = register_shortcut(app, toggle_main_window_shortcut()); !status)
        print_error("Failed to setup global shortcuts: " + status.error().message);
}

}

void show_and_focus(WindowRef const& window)
{
    (void)show_window(window);
    (void)focus_window(window);
}

std::vector<std::string> native_event_names()
{
    return {"oauth-callback", "oauth-error", "logout", "preferences-changed", "select-task", "open-preferences",
        "update-download-progress"};
}

void program_entry() { run(); }

void run()
{
    auto builder = new_app_builder();
    add_plugin(builder, opener_plugin());
    add_plugin(builder, shell_plugin());
    add_plugin(builder, notification_plugin());
    add_plugin(builder, global_shortcut_plugin(on_global_shortcut, shortcut_names()));
    add_plugin(builder, store_plugin());
    add_plugin(builder, autostart_plugin(AutostartMode::launch_agent, {"--minimized"}));
    add_plugin(builder, fs_plugin());
    add_plugin(builder, http_plugin());
    // Sign-in callbacks reach the pages only through handle_open_url, as
    // "oauth-callback", and only when taken.
    add_plugin(builder, deep_link_plugin(has_callback_form));
    add_plugin(builder, updater_plugin());

    manage_state(builder, std::make_shared<AppState>(cache_data_default(), preferences_default(), auth_data_default()));

    set_invoke_handler(builder, invoke_handler);
    keep_events_native(builder, native_event_names());
    set_setup_hook(builder, setup_app);
    add_window_event_listener(builder, on_main_close_requested);

    std::optional<AppContext> context;
    auto thread = spawn_named_thread(
        k_context_stack_bytes, k_context_thread_name, [&context] { context = config::generate_context(); });
    if (!thread) {
        print_error("unable to create thread with 8MiB stack: " + thread.error().message);
        std::_Exit(EXIT_FAILURE);
    }
    join_thread(*thread);
    if (!context)
        std::_Exit(EXIT_FAILURE);

    auto app = build_app(std::move(builder), std::move(*context));
    if (!app) {
        print_error("error while building application: " + app.error().message);
        std::_Exit(EXIT_FAILURE);
    }
    run_app(*app, on_run_event);
}

Status setup_app(AppHandle app)
{
    auto quit = new_menu_item(app, "quit", "Quit Zorvik", true, std::nullopt);
    if (!quit)
        return quit.error();
    auto show = new_menu_item(app, "show", "Show Zorvik", true, std::nullopt);
    if (!show)
        return show.error();
    auto menu = new_menu(app, {*show, *quit});
    if (!menu)
        return menu.error();

    auto tray = new_tray_builder(app);
    tray.icon = default_window_icon(app);
    tray.icon_as_template = false;
    tray.menu = *menu;
    tray.menu_on_left_click = false;
    tray.on_menu_event = on_menu_event;
    tray.on_tray_icon_event = on_tray_icon_event;
    if (auto built = build_tray(app, std::move(tray)); !built)
        return built.error();

    register_global_shortcuts(app);

    if (!find_window(app, "tray")) {
        load_tray_page_after_main_view(app);
        auto tray_window = window_builder(k_tray_window);
        tray_window.attributes.page_waits = true;
        if (auto window = build_window(app, tray_window); !window)
            print_error("Failed to create tray window: " + window.error().message);
    }

    // The name is valid; an invalid one would be a broken invariant.
    if (auto listening
        = listen_event(app, "deep-link://new-url", [app](Event const& event) { handle_open_url(app, event); });
        !listening) {
        print_error("invalid event name for the URL-scheme listener: " + listening.error().message);
        std::abort();
    }
    follow_theme_of_pages(app);
    return {};
}

void on_main_close_requested(AppHandle, WindowRef const& window, WindowEvent& event)
{
    if (window.label != "main" || event.kind != WindowEventKind::close_requested || !event.close_request)
        return;
    prevent_close(*event.close_request);
    (void)hide_window(window);
}

void on_run_event(AppHandle app, RunEvent const& event)
{
    if (event.kind != RunEventKind::reopen || event.has_visible_windows)
        return;
    if (auto main = find_window(app, "main"))
        show_and_focus(*main);
}

void on_tray_icon_event(AppHandle app, TrayIconEvent const& event)
{
    bool const left_release = event.kind == TrayIconEventKind::click && event.button == MouseButton::left
        && event.button_state == ButtonState::released;
    if (!left_release)
        return;
    if (auto tray = find_window(app, "tray"))
        toggle_window(*tray);
}

void on_menu_event(AppHandle app, MenuEvent const& event)
{
    if (event.id == "quit") {
        if (auto status = request_exit(app, 0); !status) {
            cleanup_before_exit(app);
            exit_process(0);
        }
    } else if (event.id == "show") {
        if (auto main = find_window(app, "main"))
            show_and_focus(*main);
    }
}

void on_global_shortcut(AppHandle app, Shortcut const& shortcut, ShortcutEvent const& event)
{
    if (event.state == ShortcutState::released)
        return;
    if (shortcut == quick_add_shortcut()) {
        if (auto window = find_window(app, "quick-add")) {
            if (show_window(*window))
                (void)focus_window(*window);
            return;
        }
        // A failure is dropped; the next press tries again.
        (void)build_window(app, window_builder(k_quick_add_window));
    } else if (shortcut == toggle_main_window_shortcut()) {
        if (auto main = find_window(app, "main"))
            toggle_window(*main);
    }
}

}
