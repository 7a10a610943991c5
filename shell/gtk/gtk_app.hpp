#pragma once

// The GTK backend's own state: the running application, its windows and the
// web context their pages share. Private to the files of shell/gtk; the
// services' files reach what they need through gtk_backend.hpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat.hpp"
#include "single_instance/single_instance.hpp"

#include <zorvik/shell/shell.hpp>

namespace zorvik::gtk {

struct PagePipeEnd;

struct ScreenPosition {
    int x{0};
    int y{0};
};

// One window of the application: a GTK top-level holding the web view that
// shows the page of its route.
struct NativeWindow {
    std::string label{};
    std::uint64_t id{0};
    shell::WindowAttributes attributes{};
    GtkWindow* window{nullptr};
    WebKitWebView* view{nullptr};
    bool destroyed{false};
    // Where the window stood when it was last hidden. GTK places a window by
    // its default position again on every map, so a centred window would
    // return to the centre each time it is shown; show_window puts it back here.
    std::optional<ScreenPosition> hidden_at{};
    // The page has not started loading yet (WindowAttributes::page_waits).
    bool page_waiting{false};
    // A window made visible waits for its page to load before it maps, so
    // that it shows a drawn page rather than an empty area; the time of the
    // event that asked for it lets the window manager give it the keyboard.
    bool first_show_pending{false};
    std::uint32_t first_show_time{0};
    // The program's end of the view's pipe, once the web process asked for it.
    std::shared_ptr<PagePipeEnd> pipe{};
};

enum class Automation { off, on };

}

namespace zorvik::shell {

struct BackendApp {
    App* app{nullptr};
    gtk::Automation automation{gtk::Automation::off};
    // The one web context of all pages, and the random value that the
    // injected page script must send with every command message.
    WebKitWebContext* web_context{nullptr};
    std::string page_secret{};
    // In creation order; a closed window leaves the list.
    std::vector<std::shared_ptr<gtk::NativeWindow>> windows{};
    std::uint64_t next_window_id{1};
    RunEventHandler run_handler{};
    std::shared_ptr<gtk::InstanceLock> instance{};
    std::vector<std::function<void()>> ready_work{};
    bool loop_ready{false};
    bool exiting{false};
};

}

namespace zorvik::gtk {

// The application the backend runs; nullptr before build_app.
shell::BackendApp* backend();

// The scheme and origin the application's own pages are served from.
inline constexpr char const* page_scheme = "zorvik-app";
inline constexpr char const* page_origin = "zorvik-app://localhost";

// pages/pages.cpp: the web context (scheme, security, automation), and one page
// per window: its view, its injected script, its command channel and the
// navigation policy.
void set_up_web_context(shell::BackendApp& backend);
WebKitWebView* create_page(shell::BackendApp& backend, NativeWindow const& window);
void load_route(WebKitWebView* view, std::string const& route);
// Hands the event to the page of every window; gives the labels reached.
shell::Result<std::vector<std::string>> deliver_to_pages(shell::BackendApp& backend, shell::Event const& event);
shell::Status deliver_to_window(NativeWindow const& window, shell::Event const& event);

// Which window a command message came from: each view has a command channel
// of its own, so the channel itself tells.
struct PageChannel {
    std::string label;
    std::uint64_t window_id;
};

// Where the answer to one command message goes; called once, on the main thread.
using CommandAnswer = std::function<void(shell::InvokeAnswer const&)>;

// Checks a command message from a page (its form, its size, the page secret)
// and runs it; a refused message is answered with a refusal. `message` is
// the text in `text`, which stays alive as long as the command reads it.
void take_command_message(PageChannel const& channel, std::shared_ptr<char const> text, std::string_view message,
    CommandAnswer answer);

// pages/page_pipe_end.cpp: the program's end of each view's pipe (pages/page_pipe.hpp).
// Points the web context at the web-process module, when the program has one.
void set_up_page_pipes(shell::BackendApp& backend);
// Answers the view's web process when it asks for the view's pipe.
void offer_page_pipe(WebKitWebView* view, PageChannel channel);
// Closes the window's pipe at once: a message still on its way from a page
// that has gone is not taken.
void close_page_pipe(NativeWindow& window);
// Sends the event down the window's pipe; false when it has none.
bool send_event_on_pipe(NativeWindow const& window, shell::Event const& event);
// Removes the folder of the program's own that the web process loads the
// module from; at the end of the process.
void remove_module_folder();

// service_hooks.cpp: what the services' page commands learn from this
// backend; page_ended tells them a page went (its listeners and resources end).
void install_service_hooks(shell::App& app);
void page_ended(NativeWindow const& window);
// The address a route loads: "index.html" and "/#/tray" become URLs of the
// page origin.
std::string page_url_for_route(std::string const& route);

// windows/window_drag.cpp: a view remembers its primary-button press while the
// button is down, and its window moves from that press when the page asks.
// Answers false when there is no such press (the button was let go already).
void watch_primary_presses(WebKitWebView* view);
bool begin_window_drag(NativeWindow const& window);

// windows/view_keys.cpp: a key press that WebKit let pass by the page without ever
// giving it to the page goes to the page after all.
void watch_key_presses(WebKitWebView* view);

// windows/appearance.cpp: the colour of the pages' own background in the
// appearance GTK prefers now, which their pages draw once they have loaded.
GdkRGBA page_background();

// windows/windows.cpp
std::shared_ptr<NativeWindow> find_native(std::string_view label);
// Paints the window's and its view's empty areas in the pages' background
// colour: what shows before the page has drawn.
void paint_empty_areas(NativeWindow const& window);
void request_close(NativeWindow& window);
// Whether some window is on the screen: shown and not minimised, the way a
// user counts visible windows (a minimised one sits only in the taskbar).
bool any_window_visible();
bool on_screen(NativeWindow const& window);

// automation.cpp
void set_up_automation(shell::BackendApp& backend);

// app.cpp: ends the process the way the standard application menu's quit does.
void quit_from_menu();

}
