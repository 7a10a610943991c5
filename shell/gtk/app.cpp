// The GTK backend's process and run loop: the process's arguments and the
// one-instance rule, building the application on GTK, the event loop with its
// ready and reopen events, main-thread dispatch and the way out.

#include "gtk_app.hpp"
#include "gtk_backend.hpp"
#include "pages/page_engine.hpp"

#include "core/app.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zorvik::gtk {

namespace {

struct ProcessState {
    GThread* main_thread{nullptr};
    Automation automation{Automation::off};
    std::vector<std::string> launch_args{};
    std::vector<std::string> launch_options{};
    std::shared_ptr<InstanceLock> instance{};
    std::mutex hook_mutex{};
    LaunchUrlsHook urls_hook{};
    std::vector<std::function<void()>> ready_work{};
    bool loop_ready{false};
};

ProcessState& process()
{
    static ProcessState state;
    return state;
}

shell::BackendApp* g_backend = nullptr;

gboolean run_posted(gpointer data)
{
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void emit_run_event(shell::RunEvent const& event)
{
    auto* b = backend();
    if (b && b->run_handler)
        b->run_handler(b->app, event);
}

// A later launch hands over its options ("--quick-add") and its URLs; no URL
// starts with "--". One that asks for no action and brings no URL is the
// Linux counterpart of a click on the dock icon.
void take_launch(std::vector<std::string> const& args)
{
    std::vector<std::string> options;
    std::vector<std::string> urls;
    for (auto const& arg : args)
        (arg.rfind("--", 0) == 0 ? options : urls).push_back(arg);
    auto* b = backend();
    auto const actions = b ? launch_actions(b->app, options) : std::vector<std::string>{};
    if (!urls.empty())
        deliver_launch_urls(urls);
    for (auto const& action : actions)
        run_shortcut_action(b->app, action);
    if (urls.empty() && actions.empty()) {
        shell::RunEvent event{shell::RunEventKind::reopen, any_window_visible(), 0};
        emit_run_event(event);
    }
}

// A later launch's message, read as it arrives: the main loop never waits on
// the socket, and a sender that is slow or silent is dropped at the deadline.
struct PendingLaunch {
    std::unique_ptr<LaunchConnection> connection;
    guint readable{0};
    guint deadline{0};
};

void end_pending(PendingLaunch* pending)
{
    g_source_remove(pending->readable);
    g_source_remove(pending->deadline);
    delete pending;
}

gboolean on_launch_readable(gint, GIOCondition, gpointer data)
{
    auto* pending = static_cast<PendingLaunch*>(data);
    auto const state = pending->connection->read_available();
    if (state == LaunchMessageReader::State::reading)
        return G_SOURCE_CONTINUE;
    if (state == LaunchMessageReader::State::taken) {
        auto const args = pending->connection->args();
        end_pending(pending);
        take_launch(args);
    } else {
        std::fprintf(stderr, "%s\n", pending->connection->refusal().c_str());
        end_pending(pending);
    }
    return G_SOURCE_CONTINUE; // the source is gone already
}

gboolean on_launch_deadline(gpointer data)
{
    std::fprintf(stderr, "dropped a launch that sent no whole message within %lld ms\n",
        static_cast<long long>(launch_message_deadline.count()));
    end_pending(static_cast<PendingLaunch*>(data));
    return G_SOURCE_CONTINUE; // the source is gone already
}

// Out of file descriptors, accepting fails while the connection stays queued,
// so the socket stays readable and watching it would spin the main loop. It
// is left alone for this long at a time instead, until descriptors are free.
constexpr guint accept_pause_ms = 500;
// Said once for each time the descriptors run out, not for every try.
bool g_out_of_descriptors_reported = false;

gboolean on_instance_socket(gint fd, GIOCondition, gpointer);

void watch_instance_socket() { g_unix_fd_add(process().instance->listen_fd(), G_IO_IN, on_instance_socket, nullptr); }

gboolean on_accept_pause_over(gpointer)
{
    watch_instance_socket();
    return G_SOURCE_REMOVE;
}

// A later launch knocked on the instance socket.
gboolean on_instance_socket(gint fd, GIOCondition, gpointer)
{
    auto accepted = LaunchConnection::accept(fd);
    if (!accepted && accepted.error.kind == AcceptFailure::out_of_descriptors) {
        if (!g_out_of_descriptors_reported)
            std::fprintf(
                stderr, "%s; later launches wait until file descriptors are free\n", accepted.error.text.c_str());
        g_out_of_descriptors_reported = true;
        g_timeout_add(accept_pause_ms, on_accept_pause_over, nullptr);
        return G_SOURCE_REMOVE;
    }
    if (!accepted) {
        std::fprintf(stderr, "%s\n", accepted.error.text.c_str());
        return G_SOURCE_CONTINUE;
    }
    g_out_of_descriptors_reported = false;
    auto* pending = new PendingLaunch{std::move(*accepted.value)};
    pending->readable = g_unix_fd_add(pending->connection->fd(),
        static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_launch_readable, pending);
    pending->deadline = g_timeout_add(static_cast<guint>(launch_message_deadline.count()), on_launch_deadline, pending);
    return G_SOURCE_CONTINUE;
}

[[noreturn]] void fatal(std::string const& text)
{
    shell::print_error(text);
    std::_Exit(1);
}

// The configured windows' pages take longest of all to start (a web process
// has to be launched first), so they start loading before anything else is
// set up; their messages wait for the loop like every other event.
// A launch that asks for an action ("--quick-add", "--toggle-main-window")
// shows what the action shows and nothing more: its configured windows start
// hidden, as if the program had run all along with them hidden.
void build_configured_windows(shell::App* app)
{
    bool const for_action = !launch_actions(app, process().launch_options).empty();
    for (auto const& attributes : app->context.windows) {
        shell::WindowBuilder builder{attributes};
        if (for_action)
            builder.attributes.visible = false;
        auto built = shell::build_window(app, builder);
        if (!built)
            fatal("Failed to setup app: " + built.error().message);
    }
}

void on_loop_ready_now()
{
    auto* b = backend();
    auto* app = b->app;
    if (app->setup_hook) {
        auto status = app->setup_hook(app);
        if (!status)
            fatal("Failed to setup app: " + status.error().message);
    }
    emit_run_event(shell::RunEvent{shell::RunEventKind::ready, false, 0});

    auto& p = process();
    // The shortcuts are registered now, so a first launch's actions act as
    // a later launch's would.
    for (auto const& action : launch_actions(app, p.launch_options))
        run_shortcut_action(app, action);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(p.hook_mutex);
        p.loop_ready = true;
        work.swap(p.ready_work);
    }
    for (auto& w : work)
        w();
    // Later launches are heard only now, when there are windows to show
    // and handlers to take their URLs; earlier ones wait in the backlog.
    if (p.instance)
        watch_instance_socket();
}

shell::Image const* window_icon(shell::App const& app)
{
    auto const& icon = app.context.default_window_icon;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
        return nullptr;
    return &icon;
}

}

shell::BackendApp* backend() { return g_backend; }

void run_on_main(std::function<void()> work)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), delete_posted);
}

bool on_main_thread() { return process().main_thread == g_thread_self(); }

std::vector<std::string> const& launch_arguments() { return process().launch_args; }

std::vector<std::string> const& launch_options() { return process().launch_options; }

void set_launch_urls_hook(LaunchUrlsHook hook)
{
    std::lock_guard lock(process().hook_mutex);
    process().urls_hook = std::move(hook);
}

void deliver_launch_urls(std::vector<std::string> const& urls)
{
    LaunchUrlsHook hook;
    {
        std::lock_guard lock(process().hook_mutex);
        hook = process().urls_hook;
    }
    if (hook)
        hook(urls);
}

void on_loop_ready(std::function<void()> work)
{
    auto& p = process();
    {
        std::lock_guard lock(p.hook_mutex);
        if (!p.loop_ready) {
            p.ready_work.push_back(std::move(work));
            return;
        }
    }
    run_on_main(std::move(work));
}

void quit_from_menu()
{
    if (auto* b = backend())
        (void)shell::request_exit(b->app, 0);
}

}

namespace zorvik::shell {

void init_process(int argc, char** argv)
{
    auto& p = gtk::process();
    p.main_thread = g_thread_self();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--automation")
            p.automation = gtk::Automation::on;
        // Options are not URLs: "--minimized" from the launch at login and
        // the like start the program like any other launch, while one that
        // names a shortcut ("--quick-add") does what its key does.
        else if (arg.rfind("--", 0) == 0)
            p.launch_options.push_back(arg);
        else
            p.launch_args.push_back(arg);
    }
    // A process under WebDriver follows the one-instance rule like any other:
    // the sign-in ends with the browser launching the program again with the
    // callback URL, and only the running instance can take it. Drivers that
    // run side by side give each program its own XDG_RUNTIME_DIR.
    // The running instance gets the options too: it alone knows which of
    // them name its shortcuts.
    std::vector<std::string> handed = p.launch_options;
    handed.insert(handed.end(), p.launch_args.begin(), p.launch_args.end());
    auto claim = gtk::claim_instance(gtk::instance_dir(), handed);
    if (!claim) {
        // Only a folder that cannot hold the lock at all leaves no instance
        // to defer to. Otherwise a second full instance would show a second
        // tray icon, fail to grab the shortcuts and lose the launch's URLs.
        switch (claim.error.kind) {
        case gtk::ClaimFailure::unusable_folder:
            print_error("Cannot use the one-instance folder (" + claim.error.text
                + "); running on its own, and later launches will not reach this one");
            return;
        case gtk::ClaimFailure::not_handed_over:
            print_error("Zorvik is already running, but this launch could not be handed over to it ("
                + claim.error.text + "); this launch ends");
            std::exit(1);
        case gtk::ClaimFailure::bad_arguments:
            print_error("Refused the launch: " + claim.error.text);
            std::exit(2);
        }
    }
    if (claim.value->role == gtk::LaunchRole::secondary)
        std::exit(0);
    p.instance = claim.value->lock;
}

Result<AppHandle> build_app(AppBuilder builder, AppContext context)
{
    // The tray icon (the X11 system tray) and the global shortcuts (key grabs
    // on the root window) exist only on X11; under Wayland GDK would pick its
    // Wayland backend, where the icon never shows and the grabs fail. XWayland
    // serves the X11 backend there.
    gdk_set_allowed_backends("x11");
    // The windows' class (WM_CLASS) is the application id, which names the
    // desktop entry, so that docks and window lists match the windows to it.
    // The program name stays: WebKit keeps the pages' local storage in a
    // folder named after it.
    if (!context.identifier.empty())
        gdk_set_program_class(context.identifier.c_str());
    gtk::prepare_page_engine();
    if (!gtk_init_check(nullptr, nullptr))
        return make_error(
            "cannot open a display: set DISPLAY, or run the program under Xvfb (xvfb-run -a build/zorvik)");
    auto* app = core::make_app(std::move(builder), std::move(context));
    auto* b = new BackendApp();
    b->app = app;
    b->automation = gtk::process().automation;
    b->instance = gtk::process().instance;
    app->backend = b;
    app->deliver_to_pages = [b](Event const& event) { return gtk::deliver_to_pages(*b, event); };
    gtk::g_backend = b;

    if (auto const* icon = gtk::window_icon(*app)) {
        // The pixels are copied, so the context keeps its own.
        auto pixbuf = gtk::adopt(
            gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
        auto copy = gtk::adopt(gdk_pixbuf_copy(pixbuf.get()));
        gtk_window_set_default_icon(copy.get());
    }
    gtk::set_up_web_context(*b);
    gtk::install_service_hooks(*app);
    gtk::build_configured_windows(app);
    gtk::start_services(app);
    return app;
}

[[noreturn]] void run_app(AppHandle app, RunEventHandler handler)
{
    app->backend->run_handler = std::move(handler);
    gtk::run_on_main(gtk::on_loop_ready_now);
    gtk_main();
    // gtk_main only returns if someone quits it directly; end the way quit does.
    exit_process(0);
}

Status request_exit(AppHandle app, int exit_code)
{
    if (!app || !app->backend)
        return make_error("the application is not running");
    gtk::run_on_main([app, exit_code] {
        auto* b = app->backend;
        if (b->exiting)
            return;
        gtk::emit_run_event(RunEvent{RunEventKind::exit_requested, false, exit_code});
        gtk::emit_run_event(RunEvent{RunEventKind::exit, false, exit_code});
        cleanup_before_exit(app);
        exit_process(exit_code);
    });
    return Status::success();
}

void cleanup_before_exit(AppHandle app)
{
    auto* b = app ? app->backend : nullptr;
    if (!b || b->exiting)
        return;
    b->exiting = true;
    auto windows = b->windows;
    for (auto const& w : windows)
        if (!w->destroyed)
            gtk_widget_destroy(GTK_WIDGET(w->window));
    gtk::remove_module_folder();
    // Removes the socket file while the lock is still held.
    b->instance.reset();
    gtk::process().instance.reset();
}

[[noreturn]] void exit_process(int exit_code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Static destructors of GTK and WebKit are not meant to run at exit; the
    // web processes end with their connection to us.
    std::_Exit(exit_code);
}

void post_to_main(AppHandle, std::function<void()> work) { gtk::run_on_main(std::move(work)); }

}
