#pragma once

// The window and webview shell as the application sees it. One API, several
// backends (headless for tests, gtk for the desktop); the backend is chosen
// when the program is linked, never at run time. Nothing here names a type of
// any toolkit.
//
// Threads: every handler the application installs is called on the main
// thread, and every operation on windows, menus, the menu-bar icon, shortcuts
// and events must be called there too. The exceptions are marked "any
// thread": spawn_task, post_to_main, reply_invoke, open_with_system,
// show_system_notification, enable_launch_at_login and
// disable_launch_at_login, which the asynchronous commands call from worker
// threads.
//
// Errors: an operation that can fail gives a Result or a Status whose Error
// carries a text in the backend's own words. Each backend may also be told
// (headless: --fail OP[:ARG]) to fail an operation on purpose; such a failure
// looks exactly like a real one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include <zorvik/shell/context.hpp>
#include <zorvik/shell/json.hpp>
#include <zorvik/shell/result.hpp>

namespace zorvik::shell {

// ---------------------------------------------------------------------------
// The application handle

// The running application, owned by the backend. It lives until the process
// ends, so a handle is a plain pointer that may be copied freely.
struct App;
using AppHandle = App*;

// ---------------------------------------------------------------------------
// Windows

// A window addressed by its label. The id tells a window apart from a later
// one with the same label: operations on a closed window fail with
// "window `<label>` no longer exists" even when a new window took the label.
struct WindowRef {
    AppHandle app{nullptr};
    std::string label{};
    std::uint64_t id{0};
};

struct WindowBuilder {
    WindowAttributes attributes{};
};

// A builder for a window with the given label and route and the builder's
// defaults for every other attribute.
WindowBuilder new_window_builder(std::string label, std::string route);
void set_window_title(WindowBuilder& builder, std::string title);

// Creates the window and its page, which starts loading the route. Fails when
// a window with the label exists, or when the backend cannot make the window.
Result<WindowRef> build_window(AppHandle app, WindowBuilder const& builder);

// Starts loading the page of every window whose page waits (see
// WindowAttributes::page_waits); does nothing for the others.
void load_waiting_pages(AppHandle app);

// The window with the label, or nothing.
std::optional<WindowRef> find_window(AppHandle app, std::string_view label);

// Each of these fails with "window `<label>` no longer exists" for a closed
// window, or with the backend's error.
// Makes the window visible, also a minimised one, and brings it to the front.
Status show_window(WindowRef const& window);
// Takes the window off the screen; its page keeps running.
Status hide_window(WindowRef const& window);
// Gives the window the keyboard focus and activates the application. Acts
// only on a visible window that is not minimised; on any other it does
// nothing and succeeds.
Status focus_window(WindowRef const& window);
// Whether the window is on the screen: shown and not minimised.
Result<bool> is_window_visible(WindowRef const& window);
// Asks the window to close. The request goes through the window-event
// listeners like a click on the close button, so a listener may prevent it.
Status close_window(WindowRef const& window);

// A close request in flight; a listener that calls prevent_close keeps the
// window open.
struct CloseRequest {
    bool prevented{false};
};
inline void prevent_close(CloseRequest& request) { request.prevented = true; }

enum class WindowEventKind {
    close_requested,
    destroyed,
    focused,
    unfocused,
    resized,
    moved,
};

struct WindowEvent {
    WindowEventKind kind{WindowEventKind::close_requested};
    // Set for close_requested only.
    CloseRequest* close_request{nullptr};
};

using WindowEventListener = std::function<void(AppHandle, WindowRef const&, WindowEvent&)>;

// ---------------------------------------------------------------------------
// Run events

enum class RunEventKind {
    ready,
    // The user reopened the application from the system (a dock click on
    // macOS, a second launch without arguments on Linux).
    reopen,
    exit_requested,
    exit,
};

struct RunEvent {
    RunEventKind kind{RunEventKind::ready};
    // reopen: whether the system found a visible window of the application.
    bool has_visible_windows{false};
    // exit_requested, exit: the code the process ends with.
    int exit_code{0};
};

using RunEventHandler = std::function<void(AppHandle, RunEvent const&)>;

// ---------------------------------------------------------------------------
// Global shortcuts

// Modifier flags, in the global-shortcut service's numbering.
namespace modifiers {
inline constexpr std::uint32_t option = 0x1;
inline constexpr std::uint32_t control = 0x8;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t command = 0x2000;
}

// Physical keys, numbered as the UI Events key codes in the service's order.
// One row per key group reads better than one key a line.
// clang-format off
enum class KeyCode : std::uint8_t {
    digit0 = 5, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
    key_a = 19, key_b, key_c, key_d, key_e, key_f, key_g, key_h, key_i, key_j, key_k, key_l, key_m,
    key_n, key_o, key_p, key_q, key_r, key_s, key_t, key_u, key_v, key_w, key_x, key_y, key_z,
    space = 62,
};
// clang-format on

struct Shortcut {
    std::uint32_t modifiers{0};
    KeyCode key{KeyCode::space};
    // modifiers * 65536 + key code.
    std::uint32_t id{0};

    friend bool operator==(Shortcut const&, Shortcut const&) = default;
};

Shortcut make_shortcut(std::uint32_t modifier_flags, KeyCode key);

// "Control+Option+Command+Space": modifiers in the order Control, Option,
// Command, Shift, then the key ("Space", "A".."Z", "0".."9").
std::string shortcut_to_text(Shortcut const& shortcut);
// The reverse; accepts the modifier names in any order and "Alt", "Super"
// and "Cmd" as other names. Nothing for a text that names no known key.
std::optional<Shortcut> parse_shortcut_text(std::string_view text);

enum class ShortcutState { pressed, released };

struct ShortcutEvent {
    std::uint32_t id{0};
    ShortcutState state{ShortcutState::pressed};
};

using ShortcutHandler = std::function<void(AppHandle, Shortcut const&, ShortcutEvent const&)>;

// From now on the combination reaches the global-shortcut service's handler
// on key-down and key-up, whichever application is active. Fails when the
// combination is taken by another client or is registered already. Where the
// desktop binds shortcuts itself (the GlobalShortcuts portal of a Wayland
// session), the binding completes later and a failure then is written to
// standard error by the backend.
Status register_shortcut(AppHandle app, Shortcut const& shortcut);

// What a shortcut is called outside the program. `name` is the id by which
// the desktop's shortcut settings keep it, and the launch option "--<name>"
// that does what the key does (a press and a release), in the running
// program or in one that the launch starts; `description` is what the
// desktop shows beside it.
struct ShortcutName {
    Shortcut shortcut{};
    std::string name{};
    std::string description{};
};

// ---------------------------------------------------------------------------
// Services (plugins), registered on the builder in order

enum class AutostartMode { launch_agent, apple_script };

// Which opened URLs are the application's own business (it passes on what
// it takes of them itself, under another event): the URL-scheme service
// announces them to native listeners only, never to a page, and never keeps
// them for a page to ask for later.
using PrivateUrlRule = std::function<bool(std::string_view url)>;

struct Plugin {
    // The service's name: "opener", "shell", "notification",
    // "global-shortcut", "store", "autostart", "fs", "http", "deep-link",
    // "updater".
    std::string name{};
    // global-shortcut only.
    ShortcutHandler shortcut_handler{};
    std::vector<ShortcutName> shortcut_names{};
    // autostart only.
    AutostartMode autostart_mode{AutostartMode::launch_agent};
    std::vector<std::string> autostart_args{};
    // deep-link only; without one every URL is the pages' as well.
    PrivateUrlRule private_url{};
};

Plugin opener_plugin();
Plugin shell_plugin();
Plugin notification_plugin();
// The names tell the shortcuts apart outside the program; they register
// nothing (register_shortcut does).
Plugin global_shortcut_plugin(ShortcutHandler handler, std::vector<ShortcutName> names = {});
Plugin store_plugin();
Plugin autostart_plugin(AutostartMode mode, std::vector<std::string> args);
Plugin fs_plugin();
Plugin http_plugin();
Plugin deep_link_plugin(PrivateUrlRule private_url = {});
Plugin updater_plugin();

// ---------------------------------------------------------------------------
// Commands from pages

// Arguments that came as the JSON text of one value, checked by the backend
// (is_json_text). They are parsed when a command first reads them as values;
// a command that keeps an argument as it is (the task cache, megabytes of
// tasks the native side never looks into) takes its text instead.
struct JsonArgsText {
    // Keeps the text alive; the text may be part of a larger message.
    std::shared_ptr<char const> owner{};
    std::string_view text{};
    mutable std::optional<Json> parsed{};
    // The outline of the checked text that `text` is part of, when the
    // backend kept it; readers of the text pass it on.
    JsonOutline outline{};
};

// The arguments of a call: a parsed JSON value, its checked text, or raw
// bytes when the page sent a binary payload.
using InvokeBody = std::variant<Json, std::string, JsonArgsText>;

// The answer of a call. ok: `text` is the JSON text of the value, exactly as
// the page will receive it ("null" for no value). rejected: `text` is the
// error text; the page receives it as a rejection holding that string.
struct InvokeAnswer {
    enum class Kind { ok, rejected };
    Kind kind{Kind::ok};
    std::string text{"null"};
};

InvokeAnswer null_reply();
InvokeAnswer json_reply(std::string json_text);
InvokeAnswer error_text_reply(std::string text);

// Delivers an answer to the page. Called at most once per call: the shell
// drops every later answer. May be called from any thread; the backend hands
// the answer to its main thread as it needs to.
using AnswerSink = std::function<void(InvokeAnswer)>;

// The pending answer of one call, shared by the call and the shell. When the
// last holder goes away without answering, the call is rejected with
// "command <name> was dropped without an answer", so no call is ever left
// waiting.
class PendingAnswer {
public:
    PendingAnswer(std::string command, AnswerSink sink);
    ~PendingAnswer();
    PendingAnswer(PendingAnswer const&) = delete;
    PendingAnswer& operator=(PendingAnswer const&) = delete;

    // True when this was the first answer.
    bool answer(InvokeAnswer answer);
    bool answered() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct Invoke {
    std::string command{};
    InvokeBody body{Json::object()};
    // The label of the window whose page made the call.
    std::string window_label{};
    AppHandle app{nullptr};
    std::shared_ptr<PendingAnswer> pending{};
};

// Answers the call (any thread). A second answer is ignored.
void reply_invoke(Invoke& invoke, InvokeAnswer answer);

// The application's command handler: true when it knows the command (it has
// answered or will answer), false when it does not; then the shell answers
// "Command <name> not found".
using InvokeHandler = std::function<bool(Invoke)>;

// What the shell does with every call from a page: "plugin:SERVICE|COMMAND"
// names go through the access check to the services; every other name goes to
// the application's handler, and a false return becomes "Command <name> not
// found". Backends call this for every message they receive.
void dispatch_invoke(AppHandle app, Invoke invoke);

// The application handle of a call; never fails.
inline AppHandle app_handle_of_invoke(Invoke const& invoke) { return invoke.app; }

// Reading named arguments. Each gives the value, or an error whose text is
// "invalid args `KEY` for command `NAME`: " followed by
//   "command NAME missing required key KEY"                    (key absent),
//   "invalid type: <found>, expected a string|a boolean|a sequence" (wrong kind, null included),
//   "command NAME expected a value for key KEY but the IPC call used a bytes payload".
// They only read; the call stays pending and the command answers it.
Result<std::string> take_string_arg(Invoke const& invoke, std::string_view key);
Result<bool> take_bool_arg(Invoke const& invoke, std::string_view key);
Result<std::vector<Json>> take_value_list_arg(Invoke const& invoke, std::string_view key);
// The raw value of a record argument; the record's own reader reads it, and
// its failure text goes after invalid_args_prefix.
Result<Json> take_arg_value(Invoke const& invoke, std::string_view key);
// The same value moved out of the call rather than copied, for a record that
// may be megabytes (the task cache); a later read of the key finds null.
Result<Json> move_arg_value(Invoke& invoke, std::string_view key);
// "invalid args `KEY` for command `NAME`: "
std::string invalid_args_prefix(std::string_view key, std::string_view command);
// The arguments as a value: the parsed body, or the body's text parsed now
// (once per call); nothing for a bytes payload.
Json const* invoke_args(Invoke const& invoke);
// The text of the named argument when the arguments came as text and are an
// object that holds the key (the last one written, as a parse keeps it);
// nothing otherwise, and then the readers above give the value or the error.
std::optional<std::string_view> arg_text(Invoke const& invoke, std::string_view key);

// ---------------------------------------------------------------------------
// Managed state: at most one value of each type.

namespace detail {
std::shared_ptr<void> managed_state(AppHandle app, std::type_index type);
}

// The managed value of type T, or nothing.
template<typename T>
std::shared_ptr<T> try_managed_state(AppHandle app)
{
    return std::static_pointer_cast<T>(detail::managed_state(app, std::type_index(typeid(T))));
}

// The managed value of type T for a command, or the error "state not managed
// for command `NAME`; call manage_state before using it".
template<typename T>
Result<std::shared_ptr<T>> command_state(Invoke const& invoke)
{
    if (auto state = try_managed_state<T>(invoke.app))
        return state;
    return make_error("state not managed for command `" + invoke.command + "`; call manage_state before using it");
}

// ---------------------------------------------------------------------------
// The application builder and the event loop

// Hands the process's arguments to the backend before anything else runs;
// the backend takes its own flags (headless: --fail OP[:ARG]; gtk:
// --automation) and keeps the rest as the launch arguments.
void init_process(int argc, char** argv);

struct AppBuilder {
    std::vector<Plugin> plugins{};
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> managed{};
    InvokeHandler invoke_handler{};
    std::function<Status(AppHandle)> setup_hook{};
    std::vector<WindowEventListener> window_event_listeners{};
    std::vector<std::string> native_events{};
};

AppBuilder new_app_builder();
void add_plugin(AppBuilder& builder, Plugin plugin);

// Makes the value the managed value of its type. A second value of the same
// type ends the process with "state for type '<name>' is already being
// managed" on standard error.
void manage_state_erased(AppBuilder& builder, std::type_index type, std::shared_ptr<void> value, char const* type_name);
template<typename T>
void manage_state(AppBuilder& builder, std::shared_ptr<T> value)
{
    manage_state_erased(builder, std::type_index(typeid(T)), std::move(value), typeid(T).name());
}

void set_invoke_handler(AppBuilder& builder, InvokeHandler handler);
void set_setup_hook(AppBuilder& builder, std::function<Status(AppHandle)> hook);
void add_window_event_listener(AppBuilder& builder, WindowEventListener listener);
// Names events that only the program itself sends (a sign-in callback, a
// sign-out, changed preferences): every listener takes them as the program's
// word, so a page may not send them ("plugin:event|emit" and "emit_to" fail
// with "a page may not send the event `<name>`: only the program sends it").
// The shell's own "deep-link://new-url" is always one of them.
void keep_events_native(AppBuilder& builder, std::vector<std::string> names);

// Builds the application: the run time, the managed state, the services in
// order, the standard application menu and the configured menu-bar icon.
// Fails with the backend's error.
Result<AppHandle> build_app(AppBuilder builder, AppContext context);

// Runs the event loop on the main thread until the process exits. When the
// loop is ready the shell creates the context's windows (a failure ends the
// process with "Failed to setup app: " and the error), calls the setup hook
// once (an error ends the process the same way) and then hands the ready
// event to the handler.
[[noreturn]] void run_app(AppHandle app, RunEventHandler handler);

// Asks the event loop to end the process with the code. Fails only when the
// request cannot be delivered.
Status request_exit(AppHandle app, int exit_code);
// Releases what the shell holds (windows, icons, registrations).
void cleanup_before_exit(AppHandle app);
[[noreturn]] void exit_process(int exit_code);

// Runs the work on the main thread, after what is queued already; never
// inline, also when called from the main thread. Any thread.
void post_to_main(AppHandle app, std::function<void()> work);

// Runs the work on a worker thread of the asynchronous run time and lets it
// run on unobserved. Any thread.
void spawn_task(AppHandle app, std::function<void()> work);

// An operating-system thread for start-up work that needs its own stack.
class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&&) noexcept;
    NamedThread& operator=(NamedThread&&) noexcept;
    NamedThread(NamedThread const&) = delete;
    NamedThread& operator=(NamedThread const&) = delete;
    ~NamedThread();

    struct Native;
    explicit NamedThread(std::unique_ptr<Native> native);

private:
    friend void join_thread(NamedThread& thread);
    std::unique_ptr<Native> m_native{};
};

// Starts the body on a new thread with the stack size in bytes and the name
// (the system may shorten it). Fails with the system's error text.
Result<NamedThread> spawn_named_thread(std::size_t stack_bytes, std::string name, std::function<void()> body);
// Waits until the thread has ended.
void join_thread(NamedThread& thread);

// ---------------------------------------------------------------------------
// Appearance

// The look of what the engine draws itself beside the pages: drop-down
// lists, date pickers and the other pop-ups and controls of the web views.
enum class Appearance {
    // As the desktop has it, following its later changes.
    system,
    light,
    dark,
};
void set_appearance(AppHandle app, Appearance appearance);

// ---------------------------------------------------------------------------
// Events

struct Event {
    std::string name{};
    std::uint32_t id{0};
    // The payload as JSON text.
    std::string payload{"null"};
};

using EventHandler = std::function<void(Event const&)>;

// Event names hold only letters, digits, "-", "/", ":" and "_" and are not
// empty. Fails with "invalid event name `<name>`" otherwise.
Status check_event_name(std::string_view name);

// A native listener for the event name; gives the listener's id. Fails for an
// invalid name.
Result<std::uint32_t> listen_event(AppHandle app, std::string name, EventHandler handler);
void unlisten_event(AppHandle app, std::uint32_t listener_id);

// Sends the event with its payload (JSON text) to the page of every window
// and to every native listener of the name, in that order. Fails for an
// invalid name or when the backend cannot deliver it.
Status emit_to_all(AppHandle app, std::string_view name, std::string payload_json);

// ---------------------------------------------------------------------------
// Menus and the menu-bar icon

struct MenuItem {
    std::string id{};
    std::string text{};
    bool enabled{true};
    std::optional<std::string> accelerator{};
};

struct Menu {
    std::vector<MenuItem> items{};
};

Result<MenuItem> new_menu_item(
    AppHandle app, std::string id, std::string text, bool enabled, std::optional<std::string> accelerator);
// The items in display order.
Result<Menu> new_menu(AppHandle app, std::vector<MenuItem> items);

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };
enum class TrayIconEventKind { click, double_click, enter, move, leave };

struct TrayIconEvent {
    TrayIconEventKind kind{TrayIconEventKind::click};
    MouseButton button{MouseButton::left};
    ButtonState button_state{ButtonState::released};
    std::string tray_id{};
    double x{0};
    double y{0};
};

struct MenuEvent {
    std::string id{};
};

using TrayIconHandler = std::function<void(AppHandle, TrayIconEvent const&)>;
using MenuEventHandler = std::function<void(AppHandle, MenuEvent const&)>;

struct TrayBuilder {
    std::string id{};
    std::optional<Image> icon{};
    bool icon_as_template{false};
    std::optional<Menu> menu{};
    bool menu_on_left_click{true};
    std::optional<std::string> title{};
    std::optional<std::string> tooltip{};
    TrayIconHandler on_tray_icon_event{};
    MenuEventHandler on_menu_event{};
};

// A description with the shell's defaults and a fresh identifier.
TrayBuilder new_tray_builder(AppHandle app);
// Places the icon in the menu bar; the shell keeps it, its menu and its
// handlers until the process ends. Gives the icon's identifier. Fails with
// the backend's error (for instance when the description has no icon).
Result<std::string> build_tray(AppHandle app, TrayBuilder builder);

// The application's default window icon from the context.
std::optional<Image> default_window_icon(AppHandle app);

// ---------------------------------------------------------------------------
// System services (any thread; they wait for the system)

// Opens the text with the system's default handler and waits for it. Fails
// with a text naming the program and its exit status, or the system's text
// when the program cannot be started.
Status open_with_system(AppHandle app, std::string const& text);

// Makes the URL-scheme service forget every URL it has kept, so that no page
// can ask for them any more. Never fails.
void forget_opened_urls(AppHandle app);

struct Notification {
    std::string title{};
    std::string body{};
};
Notification new_notification(AppHandle app);
Status show_system_notification(AppHandle app, Notification const& notification);

// Turn the launch at login on or off with the autostart service's settings.
Status enable_launch_at_login(AppHandle app);
Status disable_launch_at_login(AppHandle app);

// Writes the text and a line end to standard error as one write.
void print_error(std::string_view text);

}
