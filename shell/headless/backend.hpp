#pragma once

// The headless backend: windows and pages are records, the menu-bar icons,
// shortcuts and system services write what they would do as lines on
// standard output, and the event loop reads its events from standard input
// (driver.cpp). Deterministic, so that tests can compare whole transcripts.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../core/app.hpp"

namespace zorvik::shell {

struct HeadlessWindow {
    std::uint64_t id{0};
    WindowAttributes attributes{};
    bool visible{false};
    bool focused{false};
    bool minimized{false};
};

struct HeadlessTray {
    std::string id{};
    bool icon_as_template{false};
    std::vector<std::string> menu_ids{};
    TrayIconHandler on_tray_icon_event{};
    MenuEventHandler on_menu_event{};
};

struct BackendApp {
    std::vector<HeadlessWindow> windows{};
    std::uint64_t next_window_id{1};
    std::vector<HeadlessTray> trays{};
    std::vector<Shortcut> shortcuts{};
    Appearance appearance{Appearance::system};
    RunEventHandler run_event_handler{};

    // The event loop's two sources: work posted to the main thread, which
    // always goes first, and the driver's input lines, one at a time.
    std::mutex queue_mutex{};
    std::condition_variable queue_wake{};
    std::deque<std::function<void()>> posted{};
    std::deque<std::string> lines{};
    bool input_ended{false};
};

namespace headless {

// Writes one line to standard output, whole, from any thread.
void write_line(std::string const& line);

HeadlessWindow* window_by_label(App& app, std::string_view label);
// Runs a close request through the window-event listeners; destroys the
// window unless a listener prevented it.
void request_close(App& app, std::string const& label);
void handle_input_line(App& app, std::string const& line);
[[noreturn]] void end_process(App& app, int exit_code);

// Lends the services' commands the headless windows (service_hooks.cpp).
void install_service_hooks(App& app);
// Answers a {"fetch":PATH} line from the embedded assets.
void write_fetched(App& app, std::string const& path);

}

}
