// The headless event loop: reads one JSON object per line on standard input,
// turns it into the event it names (a page's command call, a click on the
// menu-bar icon, a shortcut, an opened URL, a close request, ...) and writes
// what the application did as one JSON object per line on standard output.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "backend.hpp"

namespace zorvik::shell {

namespace {

// Serializes writes from write_line, so lines from the main loop and from task threads never
// interleave within one line.
std::mutex g_output_mutex;
// Set by --hold-tasks in init_process and handed to the app's task pool in build_app; run_app
// releases it again at end of input.
bool g_hold_tasks = false;

// Returns the text as one JSON string literal, with the quoting and escaping done by
// append_json_string.
std::string json_quoted(std::string_view text)
{
    std::string out;
    append_json_string(out, text);
    return out;
}

char const* bool_text(bool value) { return value ? "true" : "false"; }

// Builds a JSON array of strings: {"a","b"} gives ["a","b"], and an empty vector gives [].
std::string string_list(std::vector<std::string> const& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ",";
        append_json_string(out, items[i]);
    }
    return out + "]";
}

}

namespace headless {

// The newline is appended first so the whole line goes out in one fwrite under the lock. The flush
// after it lets a driver reading the pipe see each line as soon as it is written.
void write_line(std::string const& line)
{
    std::lock_guard lock(g_output_mutex);
    std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

// Writes the {"exit":N} line, then leaves with _Exit, which runs no destructors or atexit
// handlers; write_line has already flushed stdout, and stderr is flushed here.
void end_process(App&, int exit_code)
{
    write_line("{\"exit\":" + std::to_string(exit_code) + "}");
    std::fflush(stderr);
    std::_Exit(exit_code);
}

}

// Accepts only --fail NAME, --fail=NAME and --hold-tasks. Any other argument, including a trailing
// --fail with no value after it, prints an error and exits with status 2. For example,
// --fail=build_app passes build_app, the text after the seven characters of "--fail=", to
// inject_fault.
void init_process(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--fail" && i + 1 < argc) {
            core::inject_fault(argv[++i]);
        } else if (arg == "--hold-tasks") {
            g_hold_tasks = true;
        } else if (arg.starts_with("--fail=")) {
            core::inject_fault(std::string(arg.substr(7)));
        } else {
            print_error("zorvik-headless: unknown argument " + std::string(arg));
            std::_Exit(2);
        }
    }
}

namespace {

// A broadcast: every window's label goes into "to" in window order, and the same labels are
// returned as the recipients.
Result<std::vector<std::string>> deliver_to_pages(AppHandle app, Event const& event)
{
    std::vector<std::string> labels;
    for (auto const& window : app->backend->windows)
        labels.push_back(window.attributes.label);
    // The payload of an opened URL comes from outside and may not be JSON;
    // the transcript then shows it as a string.
    std::string payload = parse_json_text(event.payload) ? event.payload : json_quoted(event.payload);
    headless::write_line(
        "{\"emit\":" + json_quoted(event.name) + ",\"payload\":" + payload + ",\"to\":" + string_list(labels) + "}");
    return labels;
}

}

// An injected build_app fault returns before any app is made. The backend is created before the
// delivery hook, the task hold and the service hooks, which all reach it through app->backend. A
// configured tray takes the next tray id.
Result<AppHandle> build_app(AppBuilder builder, AppContext context)
{
    if (auto fault = core::injected_fault("build_app"))
        return *fault;
    App* app = core::make_app(std::move(builder), std::move(context));
    app->backend = new BackendApp();
    app->deliver_to_pages = [app](Event const& event) { return deliver_to_pages(app, event); };
    app->tasks.hold(g_hold_tasks);
    headless::install_service_hooks(*app);
    // The configured menu-bar icon: no menu, no handler.
    if (app->context.tray_icon) {
        HeadlessTray tray;
        tray.id = std::to_string(app->next_tray_id++);
        tray.icon_as_template = app->context.tray_icon->icon_as_template;
        app->backend->trays.push_back(std::move(tray));
    }
    return app;
}

// Callable from any thread, since the queue is touched only under queue_mutex. The notify comes
// after the lock is released, so the woken loop can take the mutex at once.
void post_to_main(AppHandle app, std::function<void()> work)
{
    {
        std::lock_guard lock(app->backend->queue_mutex);
        app->backend->posted.push_back(std::move(work));
    }
    app->backend->queue_wake.notify_one();
}

// Succeeds as soon as the exit is queued. The run events and the end of the process come later, on
// the main loop, after any work posted before this call. An injected fault is returned without
// posting anything.
Status request_exit(AppHandle app, int exit_code)
{
    if (auto fault = core::injected_fault("request_exit"))
        return *fault;
    // The handler hears exit_requested, then exit, but cannot stop end_process, which follows
    // either way.
    post_to_main(app, [app, exit_code] {
        if (app->backend->run_event_handler) {
            app->backend->run_event_handler(app, RunEvent{RunEventKind::exit_requested, false, exit_code});
            app->backend->run_event_handler(app, RunEvent{RunEventKind::exit, false, exit_code});
        }
        headless::end_process(*app, exit_code);
    });
    return {};
}

// Drops the menu-bar icons and the registered shortcuts; the windows are kept.
void cleanup_before_exit(AppHandle app)
{
    app->backend->trays.clear();
    app->backend->shortcuts.clear();
}

// Writes the same exit line and leaves the same way as end_process, for callers that hold no app.
void exit_process(int exit_code)
{
    headless::write_line("{\"exit\":" + std::to_string(exit_code) + "}");
    std::fflush(stderr);
    std::_Exit(exit_code);
}

namespace {

// Runs before the ready line is written, so a failed setup leaves only the error on stderr and
// exit status EXIT_FAILURE.
void fail_setup(Error const& error)
{
    print_error("Failed to setup app: " + error.message);
    std::_Exit(EXIT_FAILURE);
}

// Describes the state after setup in one {"ready":{...}} line: the service names, window labels,
// each tray's template flag and menu ids, the registered shortcuts as text, and app.events names.
void write_ready_line(App& app)
{
    std::vector<std::string> services;
    for (auto const& plugin : app.plugins)
        services.push_back(plugin.name);
    std::vector<std::string> windows;
    for (auto const& window : app.backend->windows)
        windows.push_back(window.attributes.label);
    std::string trays = "[";
    for (std::size_t i = 0; i < app.backend->trays.size(); ++i) {
        auto const& tray = app.backend->trays[i];
        if (i)
            trays += ",";
        trays += std::string("{\"template\":") + bool_text(tray.icon_as_template)
            + ",\"menu\":" + string_list(tray.menu_ids) + "}";
    }
    trays += "]";
    std::vector<std::string> shortcuts;
    for (auto const& shortcut : app.backend->shortcuts)
        shortcuts.push_back(shortcut_to_text(shortcut));
    headless::write_line("{\"ready\":{\"services\":" + string_list(services) + ",\"windows\":" + string_list(windows)
        + ",\"trays\":" + trays + ",\"shortcuts\":" + string_list(shortcuts)
        + ",\"listening\":" + string_list(app.events.names()) + "}}");
}

// Runs on a detached thread. Each stdin line, blank or not, is queued in order. At end of input or
// on a read error it sets input_ended and wakes the loop once more.
void read_input(App* app)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        {
            std::lock_guard lock(app->backend->queue_mutex);
            app->backend->lines.push_back(line);
        }
        app->backend->queue_wake.notify_one();
    }
    {
        std::lock_guard lock(app->backend->queue_mutex);
        app->backend->input_ended = true;
    }
    app->backend->queue_wake.notify_one();
}

}

// The windows are built, setup runs, the ready line is written and the ready event is sent before
// the reader thread starts, so no input line is handled before them.
void run_app(AppHandle app, RunEventHandler handler)
{
    app->backend->run_event_handler = std::move(handler);
    for (auto const& attributes : app->context.windows) {
        WindowBuilder builder;
        builder.attributes = attributes;
        if (auto window = build_window(app, builder); !window)
            fail_setup(window.error());
    }
    if (app->setup_hook)
        if (auto status = app->setup_hook(app); !status)
            fail_setup(status.error());
    write_ready_line(*app);
    app->backend->run_event_handler(app, RunEvent{RunEventKind::ready});

    std::thread(read_input, app).detach();
    auto& backend = *app->backend;
    for (;;) {
        std::function<void()> work;
        std::string line;
        bool ended = false;
        {
            std::unique_lock lock(backend.queue_mutex);
            // Each pass takes one item, and posted work always goes before input lines, so work
            // queued while a line was handled runs before the next line. End of input counts only
            // once both queues are empty.
            backend.queue_wake.wait(
                lock, [&] { return !backend.posted.empty() || !backend.lines.empty() || backend.input_ended; });
            if (!backend.posted.empty()) {
                work = std::move(backend.posted.front());
                backend.posted.pop_front();
            } else if (!backend.lines.empty()) {
                line = std::move(backend.lines.front());
                backend.lines.pop_front();
            } else {
                ended = true;
            }
        }
        if (work) {
            work();
        } else if (!ended) {
            headless::handle_input_line(*app, line);
        } else {
            // End of input: let the running tasks answer, and the work they
            // hand to the main thread run, then leave.
            app->tasks.hold(false);
            app->tasks.wait_idle();
            // Rechecks under the lock. If the drained tasks posted work, or a task is busy again,
            // the loop goes on and comes back here after that work. Otherwise it flushes both
            // streams and exits with 0.
            std::unique_lock lock(backend.queue_mutex);
            if (backend.posted.empty() && app->tasks.busy() == 0) {
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(0);
            }
        }
    }
}

}
