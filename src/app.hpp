#pragma once

// The application: start-up, the native handlers and the command
// dispatcher, written against the shell API only.

#include <zorvik/shell/shell.hpp>

namespace zorvik {

// The process's entry point: calls run and does nothing else.
[[noreturn]] void program_entry();

// Registers the services, the managed state and the handlers, builds the
// application and hands the main thread to the event loop. Never returns.
[[noreturn]] void run();

// The handlers that run installs.
shell::Status setup_app(shell::AppHandle app);
void on_main_close_requested(shell::AppHandle app, shell::WindowRef const& window, shell::WindowEvent& event);
void on_run_event(shell::AppHandle app, shell::RunEvent const& event);
void on_tray_icon_event(shell::AppHandle app, shell::TrayIconEvent const& event);
void on_menu_event(shell::AppHandle app, shell::MenuEvent const& event);
void on_global_shortcut(shell::AppHandle app, shell::Shortcut const& shortcut, shell::ShortcutEvent const& event);
void handle_open_url(shell::AppHandle app, shell::Event const& event);
bool invoke_handler(shell::Invoke invoke);

// The events that the pages hear from the program alone: the sign-in
// callback and its error, sign-out, changed preferences, the tray's and
// menu's requests (select a task, open the preferences) and the update's
// progress. Each one makes every window act (sign in with the payload's
// tokens, forget the sign-in, ...), so no page may send one; run keeps them
// native. The pages' own events to each other ("main-view-shown") are not
// among them.
std::vector<std::string> native_event_names();

// Shows the window, then focuses it; both errors are dropped, and focusing
// follows showing whether or not showing succeeded.
void show_and_focus(shell::WindowRef const& window);

}
