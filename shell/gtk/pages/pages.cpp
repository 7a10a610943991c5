// The pages of the windows: the application's own URI scheme served from the
// embedded assets at the application's origin, the script interface injected
// into the pages of that origin, the command channel from the pages with its
// answers, event delivery to the pages and the navigation policy that keeps
// every frame on the application's origin.

#include "gtk_app.hpp"
#include "gtk_backend.hpp"
#include "page_script.inc"
#include "pages/page_engine.hpp"

#include "core/access.hpp"
#include "core/app.hpp"
#include "core/service.hpp"
#include "core/assets.hpp"

#include <malloc.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace zorvik::gtk {

using shell::BackendApp;
using shell::Json;

namespace {

// The name under which pages post their command messages.
constexpr char const* channel_name = "zorvik";
// A page sends whole records (the task cache); anything larger than this is
// not a message of ours.
constexpr std::size_t max_message_bytes = 64 * 1024 * 1024;

std::string random_secret()
{
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 0xf];
    }
    return text;
}

// Compares in time independent of where the texts differ, so a frame that
// guesses cannot learn the secret a character at a time.
bool same_secret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A message or an answer this large (a whole task cache) leaves megabytes of
// freed blocks in the C library's heap, which it keeps for later use rather
// than giving them back.
constexpr std::size_t large_transfer_bytes = 256 * 1024;

// Hands those blocks back once the large messages have stopped coming for a
// while: a trim takes milliseconds, too long to run between two messages of
// a burst (a sync sends the cache several times).
void trim_heap_later()
{
    static guint source = 0;
    if (source)
        g_source_remove(source);
    source = g_timeout_add_seconds(2, [](gpointer) {
        source = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
    }, nullptr);
}

constexpr char const* refused_text = "the command channel refused the message";

void log_refusal(PageChannel const& channel, char const* why)
{
    // The message itself is never written: it may hold a token.
    std::fprintf(stderr, "Refused a command message from the page of window `%s`: %s\n", channel.label.c_str(), why);
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto const& channel = *static_cast<PageChannel const*>(data);
    if (!jsc_value_is_string(value)) {
        log_refusal(channel, "not a text message");
        webkit_script_message_reply_return_error_message(reply, refused_text);
        return TRUE;
    }
    // The reply and its script context are kept until the answer comes.
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    std::shared_ptr<char const> text(jsc_value_to_string(value), [](char const* p) { g_free(const_cast<char*>(p)); });
    std::string_view message(text.get());
    take_command_message(channel, std::move(text), message, [reply, context](shell::InvokeAnswer const& answer) {
        if (answer.kind == shell::InvokeAnswer::Kind::ok) {
            auto reply_value = adopt(jsc_value_new_string(context, answer.text.c_str()));
            webkit_script_message_reply_return_value(reply, reply_value.get());
        } else {
            webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
    return TRUE;
}

bool is_own_address(char const* uri) { return shell::page_origin_of(uri, page_origin) == shell::PageOrigin::local; }

bool is_page_address(char const* uri)
{
    if (is_own_address(uri))
        return true;
    // The empty document of a new frame belongs to its parent's origin. In a
    // top frame it is a document of no origin, which gets no script interface.
    return g_strcmp0(uri, "about:blank") == 0;
}

// Every navigation of every frame, top or not, must stay on the application's
// own pages, at the one origin that the script interface is given to: another
// host of the scheme would be another origin, served the same page. Links to
// elsewhere go through the opener, never into a window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto const& channel = *static_cast<PageChannel const*>(data);
    auto* navigation
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_page_address(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    GText scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    std::fprintf(stderr, "Refused %s of window `%s` to a `%s` address\n",
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "a new window" : "a navigation", channel.label.c_str(),
        scheme ? scheme.get() : "malformed");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A new document in a window: whatever the old page listened for or held ends with it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data)
{
    auto const& channel = *static_cast<PageChannel const*>(data);
    if (load_event != WEBKIT_LOAD_COMMITTED)
        return;
    if (auto* b = backend())
        shell::forget_page(b->app, channel.label);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto const& channel = *static_cast<PageChannel const*>(data);
    std::fprintf(stderr, "The page of window `%s` ended (%s); loading it again\n", channel.label.c_str(),
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
    webkit_web_view_reload(view);
}

struct PageFile {
    std::string mime_type;
    std::vector<std::uint8_t> body;
};

shell::Result<PageFile> serve_page_file(shell::App const& app, char const* uri)
{
    if (!app.context.assets)
        return shell::make_error("no assets");
    // The pages are served at their one origin only, like the navigation
    // policy takes no other.
    if (!is_own_address(uri))
        return shell::make_error("not an address of the application's pages");
    auto served = shell::serve_asset(*app.context.assets, uri);
    if (!served)
        return served.error();
    return PageFile{std::move(served->mime_type), std::move(served->body)};
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer)
{
    BackendApp* b = backend();
    auto fail = [&](char const* text) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    };
    if (!b)
        return fail("the application is not running");
    auto served = serve_page_file(*b->app, webkit_uri_scheme_request_get_uri(request));
    if (!served)
        return fail(served.error().message.c_str());
    // The bytes live as long as the stream that reads them.
    auto* body = new std::vector<std::uint8_t>(std::move(served->body));
    auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), served->mime_type.c_str());
    // The page loads its script and stylesheet in CORS mode (their
    // cross-origin attribute), which WebKit applies to a custom scheme even
    // for the page's own origin. Only that origin is named.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_automation_close(WebKitWebView* view, gpointer)
{
    // WebDriver closing a window's browsing context ends that window.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top))
        gtk_widget_destroy(top);
}

WebKitWebView* first_live_view(BackendApp const& b)
{
    for (auto const& w : b.windows)
        if (!w->destroyed && w->view)
            return w->view;
    return nullptr;
}

// The script interface and its secret go into the top frame of the
// application's own documents only: an empty document that the page
// navigated to has no origin, and is not ours to speak for.
void add_page_script(WebKitUserContentManager* manager, std::string const& source)
{
    std::string const own_documents = std::string(page_origin) + "/*";
    char const* const allowed[] = {own_documents.c_str(), nullptr};
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}

void take_command_message(PageChannel const& channel, std::shared_ptr<char const> text, std::string_view message,
    CommandAnswer answer)
{
    BackendApp* b = backend();
    auto refuse = [&](char const* why) {
        log_refusal(channel, why);
        answer(shell::error_text_reply(refused_text));
    };
    if (!b || b->exiting)
        return refuse("the application is ending");
    if (message.size() > max_message_bytes)
        return refuse("message too large");
    // Checked whole, then read only at its top level: the arguments are
    // parsed when a command reads them, and the task cache's stay text.
    // The checker's outline spares the readers of the arguments walking
    // them again at each level.
    shell::JsonOutline outline;
    if (!shell::is_json_text(message, outline))
        return refuse("not a JSON object");
    auto members = shell::json_object_members(message, &outline);
    if (!members)
        return refuse("not a JSON object");
    // As in a parsed object, a key written twice counts with its last value.
    auto member = [&](std::string_view key) -> std::optional<std::string_view> {
        for (auto it = members->rbegin(); it != members->rend(); ++it)
            if (it->key == key)
                return it->value;
        return std::nullopt;
    };
    auto text_member = [&](std::string_view key) -> std::optional<std::string> {
        auto raw = member(key);
        if (!raw || raw->front() != '"')
            return std::nullopt;
        auto parsed = shell::parse_json_text(*raw);
        if (!parsed || !parsed->is_string())
            return std::nullopt;
        return std::move(parsed->get_ref<std::string&>());
    };
    auto const secret = text_member("secret");
    if (!secret || !same_secret(*secret, b->page_secret))
        return refuse("missing or wrong page secret");
    // A press on the page's drag strip moves the page's own window and no
    // other; it is not a command and answers null.
    if (member("windowDrag")) {
        for (auto const& window : b->windows)
            if (window->id == channel.window_id)
                begin_window_drag(*window);
        answer(shell::null_reply());
        return;
    }
    auto command = text_member("cmd");
    if (!command)
        return refuse("no command name");

    auto sink = [answer = std::move(answer)](shell::InvokeAnswer reply) {
        auto give = [answer](shell::InvokeAnswer const& reply) {
            answer(reply);
            if (reply.text.size() > large_transfer_bytes)
                trim_heap_later();
        };
        // A synchronous command answers while the message is still being
        // taken, on the main thread, so its answer goes out at once rather
        // than a main-loop turn later; only a worker's answer is handed over.
        if (on_main_thread())
            give(reply);
        else
            run_on_main([give, reply = std::move(reply)] { give(reply); });
    };

    shell::Invoke invoke;
    invoke.command = std::move(*command);
    if (auto args = member("args"))
        invoke.body = shell::JsonArgsText{text, *args, std::nullopt, std::move(outline)};
    else
        invoke.body = Json::object();
    invoke.window_label = channel.label;
    invoke.app = b->app;
    invoke.pending = std::make_shared<shell::PendingAnswer>(invoke.command, std::move(sink));
    shell::dispatch_invoke(b->app, std::move(invoke));
    if (message.size() > large_transfer_bytes)
        trim_heap_later();
}

std::string page_url_for_route(std::string const& route)
{
    if (!route.empty() && route.front() == '/')
        return page_origin + route;
    return std::string(page_origin) + "/" + route;
}

void set_up_web_context(BackendApp& b)
{
    b.page_secret = random_secret();
    b.web_context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(b.web_context, page_scheme, on_scheme_request, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(b.web_context);
    // A secure context (the clipboard and other APIs need one); local, so that
    // no page of another origin may load or link to it; CORS-enabled, so the
    // module script with its cross-origin attribute loads.
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_local(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
    set_up_page_pipes(b);
    if (b.automation == Automation::on)
        set_up_automation(b);
}

WebKitWebView* create_page(BackendApp& b, NativeWindow const& window)
{
    auto manager = adopt(webkit_user_content_manager_new());
    std::string script = replace_all(page_script_source, "@SECRET@", b.page_secret);
    script = replace_all(std::move(script), "@HANDLER@", channel_name);
    add_page_script(manager.get(), script);
    for (auto const& source : b.app->context.page_scripts)
        add_page_script(manager.get(), source);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), channel_name, nullptr);

    auto destroy_channel = [](gpointer data, GClosure*) { delete static_cast<PageChannel*>(data); };
    std::string const signal = std::string("script-message-with-reply-received::") + channel_name;
    g_signal_connect_data(manager.get(), signal.c_str(), G_CALLBACK(on_command_message),
        new PageChannel{window.label, window.id}, destroy_channel, GConnectFlags{});

    // All views share the first live view's web process: they all show the
    // application's own pages, and one process costs far less than four.
    gboolean const automated = b.automation == Automation::on;
    WebKitWebView* related = first_live_view(b);
    // A related view inherits its context and its automation flag.
    GObject* view = related
        ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", manager.get(),
            "settings", page_settings(), nullptr))
        : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", b.web_context, "user-content-manager",
            manager.get(), "settings", page_settings(), "is-controlled-by-automation", automated, nullptr));
    auto* web_view = WEBKIT_WEB_VIEW(view);
    offer_page_pipe(web_view, PageChannel{window.label, window.id});
    watch_primary_presses(web_view);
    watch_key_presses(web_view);
    g_signal_connect_data(web_view, "decide-policy", G_CALLBACK(on_decide_policy),
        new PageChannel{window.label, window.id}, destroy_channel, GConnectFlags{});
    g_signal_connect_data(web_view, "load-changed", G_CALLBACK(on_load_changed),
                          new PageChannel{window.label, window.id}, destroy_channel, GConnectFlags{});
    g_signal_connect_data(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
        new PageChannel{window.label, window.id}, destroy_channel, GConnectFlags{});
    if (automated)
        g_signal_connect(web_view, "close", G_CALLBACK(on_automation_close), nullptr);
    return web_view;
}

void load_route(WebKitWebView* view, std::string const& route)
{
    webkit_web_view_load_uri(view, page_url_for_route(route).c_str());
}

// The page script's delivery function takes the payload as JSON text in an
// argument; nothing of the event is ever spliced into script text.
shell::Status deliver_to_window(NativeWindow const& window, shell::Event const& event)
{
    if (window.destroyed || !window.view)
        return shell::make_error("window `" + window.label + "` has no page");
    // A page that has not started loading misses the event like a page that
    // is still loading.
    if (window.page_waiting)
        return {};
    if (!g_utf8_validate(event.payload.c_str(), static_cast<gssize>(event.payload.size()), nullptr)
        || !g_utf8_validate(event.name.c_str(), static_cast<gssize>(event.name.size()), nullptr))
        return shell::make_error("the event is not valid UTF-8");
    if (send_event_on_pipe(window, event))
        return {};
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", event.name.c_str());
    g_variant_dict_insert(&arguments, "id", "u", static_cast<guint32>(event.id));
    g_variant_dict_insert(&arguments, "payload", "s", event.payload.c_str());
    webkit_web_view_call_async_javascript_function(
        window.view, "const deliver = window.__ZORVIK_DELIVER__; return deliver ? deliver(name, id, payload) : false;",
        -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            // A page that is still loading misses the event like any page
            // that does not listen yet; nothing to report.
            GError* error = nullptr;
            if (auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error)
                g_error_free(error);
        },
        nullptr);
    return {};
}

shell::Result<std::vector<std::string>> deliver_to_pages(BackendApp& backend, shell::Event const& event)
{
    std::vector<std::string> reached;
    for (auto const& window : backend.windows) {
        if (window->destroyed || !window->view || window->page_waiting)
            continue;
        if (auto sent = deliver_to_window(*window, event); !sent)
            return sent.error();
        reached.push_back(window->label);
    }
    return reached;
}

}
