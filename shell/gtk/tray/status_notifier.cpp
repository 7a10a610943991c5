/*
 * Puts one tray item on the session bus over a connection of its own and tells the caller whether
 * a host shows it. start_status_item copies the image, writes PNG files for hosts that read files,
 * exports the object at /StatusNotifierItem under both interface names, exports an optional menu
 * and asks for a well-known name. Whether or not that name is granted, watch_watcher runs once
 * with the name to register. From then on, every appearance of the watcher or change of host
 * raises watcher_round and asks again whether a host exists. Only answers from the current round
 * reach set_shown, which passes each change to on_shown.
 */
#include "tray/status_notifier.hpp"

#include "tray/dbus_menu.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace zorvik::gtk {

namespace {

// Used both as the watcher's bus name and as its interface name, in calls and in signal matches.
constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_path[] = "/StatusNotifierItem";
// The Menu property returns this path, and export_dbus_menu serves the menu there.
constexpr char menu_path[] = "/MenuBar";

// Hosts read either interface name; the item answers on both alike.
constexpr std::array<char const*, 2> item_interfaces{
    "org.kde.StatusNotifierItem", "org.freedesktop.StatusNotifierItem"};

// The sizes panels draw icons at, from the smallest tray to a tall panel on a
// screen at twice the scale.
constexpr std::array<int, 6> pixmap_sizes{16, 22, 24, 32, 48, 64};

// Called once per entry of item_interfaces, so both interfaces carry the same members; with_menu
// adds only the Menu property.
std::string item_interface_xml(char const* name, bool with_menu)
{
    std::string xml = "<interface name='" + std::string(name) + "'>";
    xml += "<property name='Category' type='s' access='read'/>"
           "<property name='Id' type='s' access='read'/>"
           "<property name='Title' type='s' access='read'/>"
           "<property name='Status' type='s' access='read'/>"
           "<property name='IconName' type='s' access='read'/>"
           "<property name='IconThemePath' type='s' access='read'/>"
           "<property name='IconPixmap' type='a(iiay)' access='read'/>"
           "<property name='OverlayIconName' type='s' access='read'/>"
           "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
           "<property name='AttentionIconName' type='s' access='read'/>"
           "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
           "<property name='AttentionMovieName' type='s' access='read'/>"
           "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
           "<property name='ItemIsMenu' type='b' access='read'/>";
    // An item without a menu has no Menu property: a host then offers none.
    if (with_menu)
        xml += "<property name='Menu' type='o' access='read'/>";
    // on_item_call reads (ii) only for Activate and ContextMenu; the arguments of
    // SecondaryActivate and Scroll are declared but never read.
    xml += "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' "
           "direction='in'/></method>"
           "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' "
           "direction='in'/></method>"
           "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' "
           "direction='in'/></method>"
           "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' "
           "direction='in'/></method>"
           "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
           "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
           "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
           "</interface>";
    return xml;
}

}

// Every bus callback gets this struct's address as its user data.
struct StatusItem {
    StatusItemSettings settings;
    GDBusConnection* connection{};
    GdkPixbuf* image{};
    // It stays empty until the name is granted or refused, and watch_watcher is guarded on that
    // emptiness so it runs only once.
    std::string bus_name; // the well-known name, or the unique one if that could not be had
    std::string icon_name; // empty without icon files
    // Counts the watchers seen, so that answers meant for a watcher that
    // has gone since are dropped.
    unsigned watcher_round{};
    // decided is false until the first set_shown, so the first call always reaches on_shown, even
    // with false. Example: set_shown(false) first calls on_shown(false); a second set_shown(false)
    // returns early.
    bool shown{};
    bool decided{};

    StatusItem() = default;
    StatusItem(StatusItem const&) = delete;
    StatusItem& operator=(StatusItem const&) = delete;

    void set_shown(bool now)
    {
        if (decided && now == shown)
            return;
        decided = true;
        shown = now;
        if (settings.on_shown)
            settings.on_shown(now);
    }
};

namespace {

// --- the icon's pixels and files

GVariant* pixmap(GdkPixbuf* image, int size)
{
    // The result is square at size by size, whatever the image's proportions.
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_HYPER);
    if (!scaled)
        return nullptr;
    int const stride = gdk_pixbuf_get_rowstride(scaled);
    int const channels = gdk_pixbuf_get_n_channels(scaled);
    bool const alpha = gdk_pixbuf_get_has_alpha(scaled);
    guchar const* pixels = gdk_pixbuf_read_pixels(scaled);
    std::vector<std::uint8_t> argb;
    argb.reserve(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        // A row can be longer than size times channels, so each row starts at y times the
        // rowstride.
        guchar const* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < size; ++x, p += channels)
            argb.insert(argb.end(), {alpha ? p[3] : guchar{0xff}, p[0], p[1], p[2]});
    }
    g_object_unref(scaled);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    return g_variant_new("(ii@ay)", size, size, bytes);
}

// An empty a(iiay), for pixmap properties that have no image.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Writes the icon at every size of the hicolor theme's layout under `folder`
// and once more at the top (where a host that takes the folder as a flat
// search path looks). Answers the icon's name, or empty when it could not.
std::string write_icon_files(GdkPixbuf* image, std::string const& folder, std::string const& name)
{
    if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return {};
    // Sizes above the image's larger side are skipped, so no file is scaled up. Example: a 40x30
    // image gets files at 16, 22, 24 and 32 in the layout, and one at 40 at the top.
    int const own = std::max(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
    auto write = [&](std::string const& dir, int size) {
        if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
            return false;
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_HYPER);
        if (!scaled)
            return false;
        gchar* data = nullptr;
        gsize length = 0;
        bool ok = gdk_pixbuf_save_to_buffer(scaled, &data, &length, "png", nullptr, nullptr);
        g_object_unref(scaled);
        // Whole or not at all: a host may read the file while it is written.
        ok = ok && g_file_set_contents((dir + "/" + name + ".png").c_str(), data, static_cast<gssize>(length), nullptr);
        g_free(data);
        return ok;
    };
    for (int size : pixmap_sizes)
        if (size <= own) {
            auto dim = std::to_string(size);
            // One failed size stops everything and returns empty, so IconName stays empty; files
            // already written stay on disk.
            if (!write(folder + "/hicolor/" + dim + "x" + dim + "/apps", size))
                return {};
        }
    return write(folder, own) ? name : std::string();
}

// --- the item

void on_item_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    gint32 x = 0, y = 0;
    if (g_strcmp0(method, "Activate") == 0 || g_strcmp0(method, "ContextMenu") == 0)
        g_variant_get(parameters, "(ii)", &x, &y);
    // The method string belongs to the invocation, which the reply call takes over and releases,
    // so the name is copied first.
    std::string const called = method;
    // The answer goes first: what the call does may end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (called == "Activate" && item.settings.on_activate)
        item.settings.on_activate();
    else if (called == "ContextMenu" && item.settings.on_context_menu)
        item.settings.on_context_menu(x, y);
    // SecondaryActivate (a middle click) and Scroll do nothing.
}

GVariant* on_item_property(
    GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer data)
{
    auto const& item = *static_cast<StatusItem const*>(data);
    std::string const property = name;
    auto text = [](std::string const& value) { return g_variant_new_string(value.c_str()); };
    if (property == "Category")
        return text("ApplicationStatus");
    if (property == "Id")
        return text(item.settings.id);
    if (property == "Title")
        return text(item.settings.title);
    if (property == "Status")
        return text("Active");
    if (property == "IconName")
        return text(item.icon_name);
    // Without written files the path is left empty, so a host does not search a folder that lacks
    // the icon.
    if (property == "IconThemePath")
        return text(item.icon_name.empty() ? std::string() : item.settings.icon_folder);
    // Built anew on each Get, scaling the image to every size again.
    if (property == "IconPixmap")
        return status_item_pixmaps(item.image);
    if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName")
        return text("");
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
        return no_pixmaps();
    // The tooltip text goes in the third field (the title); the icon name, the pixmaps and the
    // last text are empty.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item.settings.tooltip.c_str(), "");
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(item.settings.item_is_menu);
    // Exists only when there is a menu, matching the XML built with with_menu.
    if (property == "Menu" && !item.settings.menu.empty())
        return g_variant_new_object_path(menu_path);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// --- registration with the watcher

struct Round {
    // Records item and round together on the heap for one async call; the callback owns it and
    // frees it.
    StatusItem* item;
    unsigned round;
    // False once any watcher appearance, disappearance or host change has raised watcher_round
    // since the call was sent.
    bool current() const { return item->watcher_round == round; }
};

void on_registered(GObject* source, GAsyncResult* result, gpointer data)
{
    // Taken at once, so the Round is freed on every path, including stale answers.
    std::unique_ptr<Round> round(static_cast<Round*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply)
        g_variant_unref(reply);
    // Example: the call is sent in round 3, the watcher vanishes and the round becomes 4, so this
    // reply is ignored.
    if (round->current())
        round->item->set_shown(reply != nullptr);
}

void on_host_answer(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Round> round(static_cast<Round*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    bool host = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // A failed call, or a value that is not a boolean, counts as no host.
        host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (!round->current())
        return;
    StatusItem& item = *round->item;
    // A watcher without a host shows nothing: the X11 tray stands in until
    // a host registers.
    if (!host) {
        item.set_shown(false);
        return;
    }
    // The same Round moves on to the registration call, so that result is checked against the
    // round that asked.
    g_dbus_connection_call(item.connection, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", item.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered,
        round.release());
}

void ask_for_host(StatusItem& item)
{
    g_dbus_connection_call(item.connection, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_host_answer, new Round{&item, item.watcher_round});
}

void on_watcher_appeared(GDBusConnection*, char const*, char const*, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    // Raising the round before asking makes any answer still pending from the previous watcher
    // stale.
    ++item.watcher_round;
    ask_for_host(item);
}

void on_watcher_vanished(GDBusConnection*, char const*, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    ++item.watcher_round;
    item.set_shown(false);
}

// A host that comes registers with the watcher there; one that goes may
// have been the last.
void on_host_change(GDBusConnection*, char const*, char const*, char const*, char const*, GVariant*, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    ++item.watcher_round;
    ask_for_host(item);
}

void watch_watcher(StatusItem& item, std::string name)
{
    // Once bus_name is set, later name-acquired or name-lost callbacks do nothing.
    item.bus_name = std::move(name);
    for (char const* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        g_dbus_connection_signal_subscribe(item.connection, watcher_name, watcher_name, signal, watcher_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_host_change, &item, nullptr);
    // GLib reports the name's current state once at first, so a watcher already present starts the
    // first round here.
    g_bus_watch_name_on_connection(item.connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
        on_watcher_vanished, &item, nullptr);
}

void on_name_acquired(GDBusConnection*, char const* name, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    if (item.bus_name.empty())
        watch_watcher(item, name);
}

// Without the well-known name the item registers by its unique name, at the
// same path.
void on_name_lost(GDBusConnection* connection, char const*, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    // The connection may be null, and then there is no unique name to fall back on.
    if (item.bus_name.empty() && connection)
        watch_watcher(item, g_dbus_connection_get_unique_name(connection));
}

// Only a session bus that is already there can have a watcher on it. Asked
// for a session bus when there is none, GLib starts one (dbus-launch), which
// no panel uses and which outlives the program.
bool session_bus_there()
{
    if (char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is checked, and only for an entry named bus inside it.
    return runtime && runtime[0] == '/' && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

GDBusConnection* own_connection()
{
    if (!session_bus_there())
        return nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return nullptr;
    // Both flags are needed on a connection made from an address: authenticate as client, then
    // greet the bus for a unique name.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (connection)
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

}

GVariant* status_item_pixmaps(GdkPixbuf* image)
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    int const own = std::max(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
    bool any = false;
    for (int size : pixmap_sizes)
        if (size <= own)
            if (GVariant* one = pixmap(image, size)) {
                g_variant_builder_add_value(&list, one);
                any = true;
            }
    // An image smaller than 16 gets a single entry at its own size. Example: 12x10 gives one 12x12
    // pixmap.
    if (!any)
        if (GVariant* one = pixmap(image, own))
            g_variant_builder_add_value(&list, one);
    return g_variant_builder_end(&list);
}

StatusItem* start_status_item(StatusItemSettings settings)
{
    // Counts the items started in this process, so each asks for a different name. Example: the
    // second item of process 4021 asks for org.kde.StatusNotifierItem-4021-2.
    static int made = 0;
    GDBusConnection* connection = own_connection();
    if (!connection)
        return nullptr;
    // Items live as long as the process.
    auto* item = new StatusItem;
    item->settings = std::move(settings);
    item->connection = connection;
    // The item keeps its own copy, and the caller's pointer is cleared from the stored settings.
    item->image = gdk_pixbuf_copy(item->settings.image);
    item->settings.image = nullptr;
    // The id doubles as the file name, so IconName is the id, or empty.
    item->icon_name = write_icon_files(item->image, item->settings.icon_folder, item->settings.id);

    // Static, so the table outlives the registrations that point to it.
    static GDBusInterfaceVTable const item_vtable{on_item_call, on_item_property, nullptr, {}};
    bool const with_menu = !item->settings.menu.empty();
    std::string xml = "<node>";
    for (char const* name : item_interfaces)
        xml += item_interface_xml(name, with_menu);
    xml += "</node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    for (char const* name : item_interfaces)
        g_dbus_connection_register_object(
            connection, item_path, g_dbus_node_info_lookup_interface(node, name), &item_vtable, item, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (with_menu)
        export_dbus_menu(connection, menu_path, {item->settings.menu, [item](std::string const& id) {
                                                     if (item->settings.on_menu_item)
                                                         item->settings.on_menu_item(id);
                                                 }});

    std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    // With DO_NOT_QUEUE, a name that is already taken is lost at once, and the item falls back to
    // its unique name.
    g_bus_own_name_on_connection(
        connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired, on_name_lost, item, nullptr);
    return item;
}

bool status_item_shown(StatusItem const& item) { return item.shown; }

}
