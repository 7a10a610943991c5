/*
 * Connects the program's global shortcuts to the desktop's GlobalShortcuts portal over the session
 * bus. The steps run one after another through asynchronous calls: register the app id, read the
 * portal's version property, open a session, list the shortcuts already bound to it, and bind only
 * the ones still missing. After that, the portal's Activated and Deactivated signals reach the
 * caller's on_key as presses and releases. All state sits in one process-wide Client filled by
 * bind_portal_shortcuts, and any failure ends in give_up, which acts only once and hands control
 * to on_unavailable.
 */
#include "shortcuts/shortcuts_portal.hpp"

#include <X11/Xlib.h>
#include <gio/gio.h>

// Xlib defines Status as a macro for its own int results; nothing here uses it.
#undef Status

#include <cstdlib>
#include <memory>
#include <set>

namespace zorvik::gtk {

namespace {

// The bus name and object path every portal call goes to; the interface names that follow pick the
// method set.
constexpr char portal_name[] = "org.freedesktop.portal.Desktop";
constexpr char portal_path[] = "/org/freedesktop/portal/desktop";
constexpr char shortcuts_interface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char request_interface[] = "org.freedesktop.portal.Request";
constexpr char session_interface[] = "org.freedesktop.portal.Session";
constexpr char registry_interface[] = "org.freedesktop.host.portal.Registry";
// The last element of the session's object path, the same on every launch.
constexpr char session_token[] = "zorvik";

// Process-wide portal state: activated and deactivated hold the key-signal subscriptions,
// next_token numbers the requests, and over, once set, silences every later response and key
// signal.
struct Client {
    GDBusConnection* bus{nullptr};
    std::string app_id{};
    std::vector<PortalShortcut> shortcuts{};
    PortalCallbacks callbacks{};
    std::string session{};
    unsigned next_token{1};
    guint activated{0};
    guint deactivated{0};
    bool over{false};
};

Client& client()
{
    static Client instance;
    return instance;
}

// Deleters that free a GError or GVariant reply on every return path.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, GErrorFree>;

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Acts only on its first call: it drops the key subscriptions, asks the portal to close the
// session if one was opened, and then reports why.
void give_up(std::string const& why)
{
    auto& c = client();
    if (c.over)
        return;
    c.over = true;
    if (c.bus) {
        g_dbus_connection_signal_unsubscribe(c.bus, c.activated);
        g_dbus_connection_signal_unsubscribe(c.bus, c.deactivated);
        // The keys go the X11 way from now on; a session the portal keeps
        // open would fire them a second time.
        if (!c.session.empty())
            g_dbus_connection_call(c.bus, portal_name, c.session.c_str(), session_interface, "Close", nullptr, nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
    // Called after over is set, so a fallback started from here never sees further portal events.
    if (c.callbacks.on_unavailable)
        c.callbacks.on_unavailable(why);
}

// The portal answers a call with a Request object whose Response signal
// carries the result. Its path is known before the call (the sender's unique
// name and the call's handle_token), so the signal is subscribed to first and
// cannot be missed.
std::string request_path(std::string const& token)
{
    // Builds the request path from the bus's unique name: ":1.42" loses its colon and its dots
    // become underscores, so token zorvik3 gives ".../request/1_42/zorvik3".
    std::string sender = g_dbus_connection_get_unique_name(client().bus);
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    for (char& ch : sender)
        if (ch == '.')
            ch = '_';
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

using ResponseHandler = std::function<void(guint32 code, GVariant* results)>;

// One pending portal call; answered guards against a Response delivered a second time, and
// subscription is the id that unsubscribing needs.
struct Request {
    std::string method{};
    std::string path{};
    guint subscription{0};
    bool answered{false};
    ResponseHandler handler{};
};
using RequestRef = std::shared_ptr<Request>;

void on_response(
    GDBusConnection* bus, char const*, char const*, char const*, char const*, GVariant* parameters, gpointer data)
{
    // Copied first, because unsubscribing below frees the RequestRef the subscription owns through
    // its destroy notify.
    auto request = *static_cast<RequestRef*>(data);
    if (request->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    request->answered = true;
    g_dbus_connection_signal_unsubscribe(bus, request->subscription);
    guint32 code = 0;
    GVariant* results = nullptr;
    // The @a{sv} form yields a new reference, which Variant releases on return.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    Variant owned(results);
    // After give_up, no handler moves the chain on.
    if (!client().over)
        request->handler(code, results);
}

// Each subscription owns its own heap RequestRef, which is deleted when the subscription is
// removed.
guint subscribe_response(RequestRef const& request)
{
    return g_dbus_connection_signal_subscribe(client().bus, portal_name, request_interface, "Response",
        request->path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, new RequestRef(request),
        [](gpointer p) { delete static_cast<RequestRef*>(p); });
}

void on_request_made(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes ownership of the RequestRef that request passed with the call.
    std::unique_ptr<RequestRef> held(static_cast<RequestRef*>(data));
    auto request = *held;
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    Error error(raw);
    // A failed call never gets a Response, so its subscription is dropped and the whole chain
    // gives up, naming the method.
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(client().bus, request->subscription);
        give_up("the GlobalShortcuts portal failed " + request->method + ": " + error->message);
        return;
    }
    char const* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // Portals older than handle_token answer on a path of their own.
    if (!request->answered && request->path != handle) {
        g_dbus_connection_signal_unsubscribe(client().bus, request->subscription);
        request->path = handle;
        request->subscription = subscribe_response(request);
    }
}

// Calls a method of the portal that answers through a Request; `parameters`
// makes the call's arguments around the options it is given.
void request(std::string method, std::function<GVariant*(GVariant* options)> const& parameters, ResponseHandler handler)
{
    auto& c = client();
    // Tokens run zorvik1, zorvik2 and so on, so each request has its own path.
    std::string token = "zorvik" + std::to_string(c.next_token++);
    auto request = std::make_shared<Request>();
    request->method = method;
    request->path = request_path(token);
    request->handler = std::move(handler);
    request->subscription = subscribe_response(request);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Only CreateSession fixes the session's own token, so the session path ends in "zorvik" on
    // every launch.
    if (method == "CreateSession")
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token));
    // The reply must be a single object path; on_request_made receives a heap copy of the
    // RequestRef.
    g_dbus_connection_call(c.bus, portal_name, portal_path, shortcuts_interface, method.c_str(),
        parameters(g_variant_builder_end(&options)), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        on_request_made, new RequestRef(request));
}

std::string refusal(char const* what, guint32 code)
{
    // Response code 1 is reported as cancelled and any other nonzero code as refused.
    return std::string("the GlobalShortcuts portal ") + what + (code == 1 ? " (cancelled)" : " (refused)");
}

// The ids of the shortcuts in a "shortcuts" result (a(sa{sv})).
std::set<std::string> ids_in(GVariant* results)
{
    std::set<std::string> ids;
    // Without a "shortcuts" entry the set stays empty, and every shortcut then counts as unbound.
    Variant list(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!list)
        return ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    char const* id = nullptr;
    GVariant* properties = nullptr;
    // The id is borrowed from the list, while each properties value is a new reference released in
    // the loop.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        ids.insert(id);
        g_variant_unref(properties);
    }
    return ids;
}

void bind_shortcuts(std::vector<PortalShortcut> const& unbound)
{
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (auto const& shortcut : unbound) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        // Each shortcut goes out with its description and preferred trigger as string properties.
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(
            &properties, "{sv}", "preferred_trigger", g_variant_new_string(shortcut.preferred_trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.id.c_str(), &properties);
    }
    GVariant* list = g_variant_builder_end(&shortcuts);
    // Copied into a local because the parameters lambda captures by reference and runs before
    // request returns.
    std::string session = client().session;
    request(
        "BindShortcuts",
        [&](GVariant* options) { return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), list, "", options); },
        [](guint32 code, GVariant*) {
            // A successful bind needs nothing more; presses arrive through the key signals already
            // subscribed.
            if (code != 0)
                give_up(refusal("did not bind the shortcuts", code));
        });
}

void list_bound()
{
    std::string session = client().session;
    request(
        "ListShortcuts", [&](GVariant* options) { return g_variant_new("(o@a{sv})", session.c_str(), options); },
        [](guint32 code, GVariant* results) {
            if (code != 0)
                return give_up(refusal("did not list the shortcuts", code));
            // Once bound, a shortcut keeps the trigger the user gave it:
            // binding it again would ask the user again.
            auto bound = ids_in(results);
            // For shortcuts quick-add and toggle with {quick-add} already bound, only toggle is
            // sent; when all are bound, no BindShortcuts call is made at all.
            std::vector<PortalShortcut> unbound;
            for (auto const& shortcut : client().shortcuts)
                if (!bound.contains(shortcut.id))
                    unbound.push_back(shortcut);
            if (!unbound.empty())
                bind_shortcuts(unbound);
        });
}

void create_session()
{
    request(
        "CreateSession", [](GVariant* options) { return g_variant_new("(@a{sv})", options); },
        [](guint32 code, GVariant* results) {
            if (code != 0)
                return give_up(refusal("did not open a session", code));
            // The documents name it a string; some portals send an object path.
            char const* handle = nullptr;
            // The handle is accepted as either a string or an object path.
            if (!g_variant_lookup(results, "session_handle", "&s", &handle)
                && !g_variant_lookup(results, "session_handle", "&o", &handle))
                return give_up("the GlobalShortcuts portal opened a session without a handle");
            // Checked because the handle later serves as the path of the Close call and is
            // compared with each key signal's session.
            if (!g_variant_is_object_path(handle))
                return give_up("the GlobalShortcuts portal opened a session whose handle is no object path");
            // From here on, on_key_signal lets signals through.
            client().session = handle;
            list_bound();
        });
}

void on_version(GObject* source, GAsyncResult* result, gpointer)
{
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    Error error(raw);
    // Only whether the property can be read matters; the version value itself is not used.
    if (!reply)
        return give_up(std::string("the desktop offers no GlobalShortcuts portal (") + error->message + ")");
    create_session();
}

void ask_version()
{
    g_dbus_connection_call(client().bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, on_version, nullptr);
}

// A portal without the registry (or one that already knows the program from
// its sandbox) refuses; that changes nothing here.
void on_registered(GObject* source, GAsyncResult* result, gpointer)
{
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    Error error(raw);
    // Whether registration worked or not, the chain goes on to the version check.
    ask_version();
}

void on_key_signal(
    GDBusConnection*, char const*, char const*, char const*, char const* signal, GVariant* parameters, gpointer)
{
    auto& c = client();
    // Signals are ignored until a session exists, after give_up, and when the parameters are not
    // (osta{sv}).
    if (c.over || c.session.empty() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    char const* session = nullptr;
    char const* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // Signals for any session other than ours are dropped.
    if (c.session != session || !c.callbacks.on_key)
        return;
    // Activated becomes a press; any other signal name, in practice Deactivated, becomes a
    // release.
    c.callbacks.on_key(id, std::string_view(signal) == "Activated" ? KeyState::pressed : KeyState::released);
}

guint subscribe_key_signal(char const* signal)
{
    // Listens on the portal's own object path for the named signal of the shortcuts interface.
    return g_dbus_connection_signal_subscribe(client().bus, portal_name, shortcuts_interface, signal, portal_path,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_key_signal, nullptr, nullptr);
}

}

bool in_wayland_session()
{
    char const* type = std::getenv("XDG_SESSION_TYPE");
    char const* display = std::getenv("WAYLAND_DISPLAY");
    // True when XDG_SESSION_TYPE is exactly "wayland" or WAYLAND_DISPLAY is set and non-empty.
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

std::string portal_trigger(X11Combination const& combination)
{
    // Modifiers come in the fixed order CTRL, ALT, SHIFT, LOGO, followed by Xlib's name for the
    // keysym; Control plus Shift on XK_a gives "CTRL+SHIFT+a".
    std::string trigger;
    auto add = [&](X11Modifier modifier, char const* name) {
        if (combination.modifiers & static_cast<unsigned>(modifier))
            trigger += std::string(name) + "+";
    };
    add(X11Modifier::control, "CTRL");
    add(X11Modifier::alt, "ALT");
    add(X11Modifier::shift, "SHIFT");
    add(X11Modifier::super, "LOGO");
    char const* key = XKeysymToString(combination.keysym);
    // A keysym that Xlib cannot name leaves only the modifiers in the trigger.
    return trigger + (key ? key : "");
}

void bind_portal_shortcuts(std::string const& app_id, std::vector<PortalShortcut> shortcuts, PortalCallbacks callbacks)
{
    auto& c = client();
    c.app_id = app_id;
    c.shortcuts = std::move(shortcuts);
    c.callbacks = std::move(callbacks);
    GError* raw = nullptr;
    // Without a session bus there is no portal, and the shortcuts go straight to the fallback.
    c.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    Error error(raw);
    if (!c.bus)
        return give_up(std::string("there is no session bus (") + error->message + ")");
    // Before the session exists, so that no press between its opening and
    // this subscription is lost.
    c.activated = subscribe_key_signal("Activated");
    c.deactivated = subscribe_key_signal("Deactivated");
    // The app id is registered with empty options; on_registered continues the chain whatever the
    // reply.
    g_dbus_connection_call(c.bus, portal_name, portal_path, registry_interface, "Register",
        g_variant_new("(sa{sv})", app_id.c_str(), nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered,
        nullptr);
}

}
