// The program's end of each view's pipe (page_pipe.hpp): handed to the view's
// web process when its module asks, read on the main loop, and written
// without ever blocking the main loop; what the socket does not take at once
// goes out when it can.
#include "gtk_app.hpp"
#include "gtk_backend.hpp"
#include "pages/page_pipe.hpp"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvik::gtk {

using pipe::FrameKind;
using shell::BackendApp;

struct PagePipeEnd {
    int fd{-1};
    PageChannel channel{};
    guint read_source{0};
    guint write_source{0};
    pipe::FrameReader reader{};
    pipe::Outbox out{};

    void shut()
    {
        if (read_source)
            g_source_remove(read_source);
        if (write_source)
            g_source_remove(write_source);
        read_source = write_source = 0;
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    ~PagePipeEnd() { shut(); }
};

namespace {

// Where the web process finds the program's module: beside the program in
// its build folder, or in its library folder once installed.
constexpr char const* module_file = "libzorvik-pages.so";

// The module file that the program has, by its real path; empty when it has
// none (a copy of the program alone speaks over the engine's channel).
std::string find_module()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    GText dir(g_path_get_dirname(self));
    for (char const* relative : {"web-process", "../lib/zorvik/web-process"}) {
        GText file(g_build_filename(dir.get(), relative, module_file, nullptr));
        if (!g_file_test(file.get(), G_FILE_TEST_IS_REGULAR))
            continue;
        char real[PATH_MAX];
        if (realpath(file.get(), real))
            return real;
    }
    return {};
}

// Why nobody but this user (and root) could have put the file or folder
// there, or could replace it: owned by one of the two and writable by its
// owner alone. One kind of folder above the module's own folder passes too:
// a sticky folder of root's (/tmp), in which others may add names but never
// rename or remove one that is not theirs, so a folder of ours inside it
// stays ours. The module's own folder never passes so: there another user's
// name could stand beside ours.
enum class Place { module_or_its_folder, further_up };

std::string untrusted(char const* path, struct stat const& st, Place place = Place::module_or_its_folder)
{
    if (place == Place::further_up && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0)
        return {};
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return std::string(path) + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & S_IWGRP)
        return std::string(path) + " is writable by its group";
    if (st.st_mode & S_IWOTH)
        return std::string(path) + " is writable by every user";
    return {};
}

// Why the module at this real path may not be loaded; empty when it may: the
// file, its folder and every folder above it up to the root pass `untrusted`.
std::string module_refusal(std::string const& module)
{
    struct stat st {};
    if (lstat(module.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return module + " is not a file";
    if (auto why = untrusted(module.c_str(), st); !why.empty())
        return why;
    std::string dir = module;
    for (auto place = Place::module_or_its_folder; dir.size() > 1; place = Place::further_up) {
        auto const slash = dir.find_last_of('/');
        dir.resize(slash == 0 ? 1 : slash);
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return dir + " is not a folder";
        if (auto why = untrusted(dir.c_str(), st, place); !why.empty())
            return why;
    }
    return {};
}

// WebKit loads every module of the folder that it is given, and the folder
// beside the program holds whatever was put there. So the web process is
// given a folder of this process's own instead, mode 0700 in the runtime
// folder, holding a copy of the one module that passed the checks: read
// through the descriptor that was checked, so a file swapped in afterwards
// is never the one copied. Gone when the program ends (remove_module_folder).
std::string g_module_folder;

std::string copy_module(std::string const& module)
{
    int const in = open(module.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return {};
    struct stat st {};
    bool const same = fstat(in, &st) == 0 && S_ISREG(st.st_mode) && untrusted(module.c_str(), st).empty();
    char const* runtime = g_get_user_runtime_dir();
    GText folder(g_build_filename(runtime, "zorvik-pages-XXXXXX", nullptr));
    if (!same || !g_mkdtemp_full(folder.get(), 0700)) {
        close(in);
        return {};
    }
    GText copy(g_build_filename(folder.get(), module_file, nullptr));
    int const out = open(copy.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
    bool copied = out >= 0;
    char buffer[64 * 1024];
    while (copied) {
        ssize_t const got = read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        copied = got > 0 && write(out, buffer, static_cast<std::size_t>(got)) == got;
    }
    close(in);
    if (out >= 0 && close(out) != 0)
        copied = false;
    if (!copied) {
        g_unlink(copy.get());
        g_rmdir(folder.get());
        return {};
    }
    return folder.get();
}

using WeakEnd = std::weak_ptr<PagePipeEnd>;

guint watch(int fd, GIOCondition condition, GUnixFDSourceFunc callback, std::shared_ptr<PagePipeEnd> const& end)
{
    return g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, condition, callback, new WeakEnd(end),
        [](gpointer p) { delete static_cast<WeakEnd*>(p); });
}

// Closes the end, and the window lets go of it: its events go the engine's
// way again, and answers still to come for it are dropped.
void drop(PagePipeEnd& end)
{
    end.shut();
    if (auto* b = backend())
        for (auto const& window : b->windows)
            if (window->pipe.get() == &end)
                window->pipe.reset();
}

gboolean on_readable(gint fd, GIOCondition, gpointer data);

// Leaves the page's messages in the socket while too much waits to be
// written to it, and takes them again as that drains (pipe::reads_on).
void follow_backlog(std::shared_ptr<PagePipeEnd> const& end)
{
    bool const reading = end->read_source != 0;
    if (end->fd < 0 || pipe::reads_on(reading, end->out) == reading)
        return;
    if (reading) {
        g_source_remove(end->read_source);
        end->read_source = 0;
    } else {
        end->read_source = watch(end->fd, G_IO_IN, on_readable, end);
    }
}

gboolean on_writable(gint, GIOCondition, gpointer data)
{
    auto end = static_cast<WeakEnd*>(data)->lock();
    if (!end)
        return G_SOURCE_REMOVE;
    auto const written = pipe::write_out(end->fd, end->out);
    if (written == pipe::Written::failed) {
        end->write_source = 0;
        drop(*end);
        return G_SOURCE_REMOVE;
    }
    follow_backlog(end);
    if (written == pipe::Written::some)
        return G_SOURCE_CONTINUE;
    end->write_source = 0;
    return G_SOURCE_REMOVE;
}

void send(std::shared_ptr<PagePipeEnd> const& end, FrameKind kind, std::uint32_t number, std::string_view body)
{
    auto const written = pipe::send_frame(end->fd, end->out, kind, number, body);
    if (written == pipe::Written::failed) {
        drop(*end);
        return;
    }
    if (written == pipe::Written::some && !end->write_source)
        end->write_source = watch(end->fd, G_IO_OUT, on_writable, end);
    follow_backlog(end);
}

// One turn of the main loop reads at most this much, so that a page sending
// without pause cannot hold the windows still.
constexpr std::size_t read_budget_bytes = 8 * 1024 * 1024;

gboolean on_readable(gint fd, GIOCondition, gpointer data)
{
    auto end = static_cast<WeakEnd*>(data)->lock();
    if (!end)
        return G_SOURCE_REMOVE;
    std::size_t budget = read_budget_bytes;
    while (budget > 0) {
        ssize_t n = read(fd, end->reader.next_bytes(), std::min(end->reader.next_size(), budget));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return G_SOURCE_CONTINUE;
        if (n <= 0) {
            // The web process closed the pipe: its page went or it ended.
            drop(*end);
            return G_SOURCE_REMOVE;
        }
        budget -= static_cast<std::size_t>(n);
        auto frame = end->reader.took(static_cast<std::size_t>(n));
        if (end->reader.broken || (frame && frame->kind != FrameKind::command)) {
            std::fprintf(stderr, "Closed the pipe of window `%s`: it sent what is not a command message\n",
                end->channel.label.c_str());
            drop(*end);
            return G_SOURCE_REMOVE;
        }
        if (!frame)
            continue;
        std::string_view const message = frame->text();
        std::shared_ptr<char const> text(frame->body, frame->body.get());
        take_command_message(end->channel, std::move(text), message,
            [weak = WeakEnd(end), number = frame->number](shell::InvokeAnswer const& answer) {
                if (auto live = weak.lock(); live && live->fd >= 0)
                    send(live, answer.kind == shell::InvokeAnswer::Kind::ok ? FrameKind::answer : FrameKind::refusal,
                        number, answer.text);
            });
        // The command may have closed the window, and its pipe with it, or
        // its answer may have filled what waits to be written.
        if (end->fd < 0 || !end->read_source)
            return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), pipe::request_name) != 0)
        return FALSE;
    auto const& channel = *static_cast<PageChannel const*>(data);
    BackendApp* b = backend();
    std::shared_ptr<NativeWindow> window;
    if (b)
        for (auto const& w : b->windows)
            if (w->id == channel.window_id && w->view == view && !w->destroyed)
                window = w;
    int ends[2];
    if (!window || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        // Without a pipe the module refuses the page's commands.
        webkit_user_message_send_reply(message, webkit_user_message_new(pipe::request_name, nullptr));
        return TRUE;
    }
    auto end = std::make_shared<PagePipeEnd>();
    end->fd = ends[0];
    end->channel = channel;
    end->read_source = watch(end->fd, G_IO_IN, on_readable, end);
    // A page created again (its web process ended) replaces the old pipe.
    window->pipe = end;
    // The list owns the other end from here and closes it once sent.
    auto fds = adopt(g_unix_fd_list_new_from_array(&ends[1], 1));
    webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(pipe::request_name, nullptr, fds.get()));
    return TRUE;
}

}

void set_up_page_pipes(BackendApp& b)
{
    auto const module = find_module();
    if (module.empty())
        return;
    if (auto why = module_refusal(module); !why.empty()) {
        shell::print_error("Refused to start the pages, so Zorvik ends: their web-process module " + module
            + " could be replaced by someone else (" + why + ")");
        std::_Exit(1);
    }
    auto const directory = copy_module(module);
    if (directory.empty()) {
        shell::print_error("Refused to start the pages, so Zorvik ends: their web-process module " + module
            + " could not be copied to a folder of the program's own in " + g_get_user_runtime_dir());
        std::_Exit(1);
    }
    g_module_folder = directory;
    webkit_web_context_set_web_extensions_directory(b.web_context, directory.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(b.web_context, g_variant_new_string(page_origin));
}

void remove_module_folder()
{
    if (g_module_folder.empty())
        return;
    GText copy(g_build_filename(g_module_folder.c_str(), module_file, nullptr));
    g_unlink(copy.get());
    g_rmdir(g_module_folder.c_str());
    g_module_folder.clear();
}

void offer_page_pipe(WebKitWebView* view, PageChannel channel)
{
    g_signal_connect_data(view, "user-message-received", G_CALLBACK(on_user_message), new PageChannel(std::move(channel)),
        [](gpointer data, GClosure*) { delete static_cast<PageChannel*>(data); }, GConnectFlags{});
}

void close_page_pipe(NativeWindow& window)
{
    if (window.pipe)
        window.pipe->shut();
    window.pipe.reset();
}

bool send_event_on_pipe(NativeWindow const& window, shell::Event const& event)
{
    if (!window.pipe || window.pipe->fd < 0)
        return false;
    std::string body;
    body.reserve(event.name.size() + 1 + event.payload.size());
    body.append(event.name);
    body.push_back('\0');
    body.append(event.payload);
    // Held here: a failed write lets the window drop its end.
    auto const end = window.pipe;
    send(end, FrameKind::event, static_cast<std::uint32_t>(event.id), body);
    return true;
}

}
