// The program's module in the web process: the page end of each view's pipe
// (page_pipe.hpp). It asks the program for the pipe when a view's page is
// created, gives the top frame of each of the application's own documents a
// function that sends a command message down the pipe, and hands what comes
// back to that document: an answer or refusal to the command's promise, an
// event to the page script's delivery function.
//
// The page script takes the function at document start, before any of the
// page's own scripts run, and removes it from the window. The messages carry
// the launch's page secret as on WebKit's channel, and the program checks
// them in the same way.
#include "access.hpp"
#include "pages/page_pipe.hpp"

#include <webkit2/webkit-web-extension.h>

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using zorvik::pipe::FrameKind;
using zorvik::pipe::Written;
using zorvik::pipe::write_out;

constexpr char const* refused_text = "the command channel refused the message";
constexpr char const* function_name = "__ZORVIK_PIPE__";
constexpr char const* delivery_name = "__ZORVIK_DELIVER__";

template <typename T> struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref<T>>;

struct Waiting {
    Ref<JSCValue> resolve;
    Ref<JSCValue> reject;
};

// The page end of one view's pipe.
struct PagePipe {
    int fd{-1};
    guint read_source{0};
    guint write_source{0};
    zorvik::pipe::FrameReader reader{};
    // What waits to be written: frames queued before the pipe arrived, or
    // more than the socket took at once.
    zorvik::pipe::Outbox out{};
    bool ended{false};
    std::uint32_t next_number{1};
    std::map<std::uint32_t, Waiting> waiting{};
    // The script context of the top frame's current document.
    Ref<JSCContext> context{};
};

std::string page_origin;
std::map<guint64, std::unique_ptr<PagePipe>> pipes;

PagePipe* pipe_of(guint64 page_id)
{
    auto it = pipes.find(page_id);
    return it == pipes.end() ? nullptr : it->second.get();
}

void call(JSCValue* function, char const* text)
{
    if (auto* result = jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE))
        g_object_unref(result);
}

void close_pipe(PagePipe& pipe)
{
    if (pipe.read_source)
        g_source_remove(pipe.read_source);
    if (pipe.write_source)
        g_source_remove(pipe.write_source);
    pipe.read_source = pipe.write_source = 0;
    if (pipe.fd >= 0)
        close(pipe.fd);
    pipe.fd = -1;
}

// The program went away or broke the stream: every command still waiting,
// and every later one, is refused.
void end_pipe(PagePipe& pipe)
{
    close_pipe(pipe);
    pipe.ended = true;
    pipe.out = {};
    std::map<std::uint32_t, Waiting> waiting;
    waiting.swap(pipe.waiting);
    for (auto& [number, w] : waiting)
        call(w.reject.get(), refused_text);
}

gboolean on_writable(gint, GIOCondition, gpointer data)
{
    PagePipe* pipe = pipe_of(static_cast<guint64>(GPOINTER_TO_SIZE(data)));
    if (!pipe)
        return G_SOURCE_REMOVE;
    auto const written = write_out(pipe->fd, pipe->out);
    if (written == Written::some)
        return G_SOURCE_CONTINUE;
    pipe->write_source = 0;
    if (written == Written::failed)
        end_pipe(*pipe);
    return G_SOURCE_REMOVE;
}

// After a write: what the socket did not take yet goes out when it can.
void settle(guint64 page_id, PagePipe& pipe, Written written)
{
    if (written == Written::failed)
        end_pipe(pipe);
    else if (written == Written::some && !pipe.write_source)
        pipe.write_source = g_unix_fd_add(pipe.fd, G_IO_OUT, on_writable, GSIZE_TO_POINTER(page_id));
}

void take_frame(PagePipe& pipe, zorvik::pipe::Frame const& frame)
{
    if (frame.kind == FrameKind::answer || frame.kind == FrameKind::refusal) {
        auto it = pipe.waiting.find(frame.number);
        // A command of a document that has since gone.
        if (it == pipe.waiting.end())
            return;
        Waiting w = std::move(it->second);
        pipe.waiting.erase(it);
        call(frame.kind == FrameKind::answer ? w.resolve.get() : w.reject.get(), frame.body.get());
        return;
    }
    if (frame.kind != FrameKind::event || !pipe.context)
        return;
    auto const text = frame.text();
    auto const split = text.find('\0');
    if (split == std::string_view::npos)
        return;
    // A document whose page script has not run yet misses the event, like a
    // page that does not listen yet.
    Ref<JSCValue> deliver(jsc_context_get_value(pipe.context.get(), delivery_name));
    if (!deliver || !jsc_value_is_function(deliver.get()))
        return;
    if (auto* result = jsc_value_function_call(deliver.get(), G_TYPE_STRING, frame.body.get(), G_TYPE_UINT,
            frame.number, G_TYPE_STRING, frame.body.get() + split + 1, G_TYPE_NONE))
        g_object_unref(result);
}

gboolean on_readable(gint fd, GIOCondition, gpointer data)
{
    auto const page_id = static_cast<guint64>(GPOINTER_TO_SIZE(data));
    PagePipe* pipe = pipe_of(page_id);
    if (!pipe)
        return G_SOURCE_REMOVE;
    for (;;) {
        ssize_t n = read(fd, pipe->reader.next_bytes(), pipe->reader.next_size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return G_SOURCE_CONTINUE;
        if (n <= 0) {
            pipe->read_source = 0;
            end_pipe(*pipe);
            return G_SOURCE_REMOVE;
        }
        auto frame = pipe->reader.took(static_cast<std::size_t>(n));
        if (pipe->reader.broken) {
            pipe->read_source = 0;
            end_pipe(*pipe);
            return G_SOURCE_REMOVE;
        }
        if (frame)
            take_frame(*pipe, *frame);
        // What the page did with the frame may have ended the view.
        pipe = pipe_of(page_id);
        if (!pipe || pipe->fd < 0)
            return G_SOURCE_REMOVE;
    }
}

// __ZORVIK_PIPE__(text, resolve, reject): sends a command message; its answer
// or refusal text goes to resolve or reject.
void send_command(char const* text, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    auto const page_id = static_cast<guint64>(GPOINTER_TO_SIZE(data));
    PagePipe* pipe = pipe_of(page_id);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;
    std::size_t const size = text ? std::strlen(text) : 0;
    if (!pipe || pipe->ended || !text || size > zorvik::pipe::max_body_bytes) {
        call(reject, refused_text);
        return;
    }
    std::uint32_t number = pipe->next_number++;
    pipe->waiting.emplace(number,
        Waiting{Ref<JSCValue>(JSC_VALUE(g_object_ref(resolve))), Ref<JSCValue>(JSC_VALUE(g_object_ref(reject)))});
    // Before the pipe has come, the frame waits with the others.
    if (pipe->fd < 0) {
        zorvik::pipe::append_frame(pipe->out.bytes, FrameKind::command, number, {text, size});
        return;
    }
    settle(page_id, *pipe, zorvik::pipe::send_frame(pipe->fd, pipe->out, FrameKind::command, number, {text, size}));
}

// A document of the application's origin itself: another host of its scheme,
// a port or user information make another origin, and an empty document has
// none.
bool is_own_document(WebKitFrame* frame)
{
    char const* uri = webkit_frame_get_uri(frame);
    return uri && zorvik::shell::page_origin_of(uri, page_origin) == zorvik::shell::PageOrigin::local;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame))
        return;
    auto const page_id = webkit_web_page_get_id(page);
    PagePipe* pipe = pipe_of(page_id);
    if (!pipe)
        return;
    // A new document: the old one's commands will find nobody to answer.
    pipe->waiting.clear();
    pipe->context.reset(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!is_own_document(frame))
        return;
    Ref<JSCValue> function(jsc_value_new_function(pipe->context.get(), function_name, G_CALLBACK(send_command),
        GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    jsc_context_set_value(pipe->context.get(), function_name, function.get());
}

void on_pipe_given(GObject* source, GAsyncResult* result, gpointer data)
{
    auto const page_id = static_cast<guint64>(GPOINTER_TO_SIZE(data));
    GError* error = nullptr;
    Ref<WebKitUserMessage> reply(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    if (error)
        g_error_free(error);
    PagePipe* pipe = pipe_of(page_id);
    if (!pipe)
        return;
    GUnixFDList* fds = reply ? webkit_user_message_get_fd_list(reply.get()) : nullptr;
    int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    if (fd < 0) {
        end_pipe(*pipe);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    pipe->fd = fd;
    pipe->read_source = g_unix_fd_add(fd, G_IO_IN, on_readable, GSIZE_TO_POINTER(page_id));
    settle(page_id, *pipe, write_out(fd, pipe->out));
}

void on_page_gone(gpointer data, GObject*)
{
    auto it = pipes.find(static_cast<guint64>(GPOINTER_TO_SIZE(data)));
    if (it == pipes.end())
        return;
    close_pipe(*it->second);
    pipes.erase(it);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    auto const page_id = webkit_web_page_get_id(page);
    pipes[page_id] = std::make_unique<PagePipe>();
    g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(page_id));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(zorvik::pipe::request_name, nullptr), nullptr,
        on_pipe_given, GSIZE_TO_POINTER(page_id));
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant const* data)
{
    // The program names the origin of its own pages.
    if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING))
        page_origin = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
        G_CALLBACK(on_window_object_cleared), nullptr);
}
