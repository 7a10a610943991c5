#include "tray/status_notifier.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace zorvik::gtk {

namespace {

constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_path[] = "/StatusNotifierItem";
constexpr char menu_path[] = "/MenuBar";

// Hosts read either interface name; the item answers on both alike.
constexpr std::array<char const*, 2> item_interfaces{"org.kde.StatusNotifierItem", "org.freedesktop.StatusNotifierItem"};

// The sizes panels draw icons at, from the smallest tray to a tall panel on a
// screen at twice the scale.
constexpr std::array<int, 6> pixmap_sizes{16, 22, 24, 32, 48, 64};

std::string item_interface_xml(char const* name, bool with_menu)
{
    std::string xml = std::string("<interface name='") + name + "'>"
        "<property name='Category' type='s' access='read'/>"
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
    xml += "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
           "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
           "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
           "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
           "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
           "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
           "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
           "</interface>";
    return xml;
}

constexpr char menu_xml[] = "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg name='parentId' type='i' direction='in'/>"
    "<arg name='recursionDepth' type='i' direction='in'/><arg name='propertyNames' type='as' direction='in'/>"
    "<arg name='revision' type='u' direction='out'/><arg name='layout' type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg name='ids' type='ai' direction='in'/>"
    "<arg name='propertyNames' type='as' direction='in'/><arg name='properties' type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg name='id' type='i' direction='in'/><arg name='name' type='s' direction='in'/>"
    "<arg name='value' type='v' direction='out'/></method>"
    "<method name='Event'><arg name='id' type='i' direction='in'/><arg name='eventId' type='s' direction='in'/>"
    "<arg name='data' type='v' direction='in'/><arg name='timestamp' type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg name='events' type='a(isvu)' direction='in'/>"
    "<arg name='idErrors' type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg name='id' type='i' direction='in'/><arg name='needUpdate' type='b' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg name='ids' type='ai' direction='in'/>"
    "<arg name='updatesNeeded' type='ai' direction='out'/><arg name='idErrors' type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg name='updatedProps' type='a(ia{sv})'/>"
    "<arg name='removedProps' type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg name='revision' type='u'/><arg name='parent' type='i'/></signal>"
    "<signal name='ItemActivationRequested'><arg name='id' type='i'/><arg name='timestamp' type='u'/></signal>"
    "</interface></node>";

}

class StatusItem {
public:
    StatusItemSettings settings;
    GDBusConnection* connection{};
    GdkPixbuf* image{};
    std::string bus_name; // the well-known name, or the unique one if that could not be had
    std::string icon_name; // empty without icon files
    // Counts the watchers seen, so that answers meant for a watcher that
    // has gone since are dropped.
    unsigned watcher_round{};
    bool shown{};
    bool decided{};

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
        guchar const* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < size; ++x, p += channels)
            argb.insert(argb.end(), {alpha ? p[3] : guchar{0xff}, p[0], p[1], p[2]});
    }
    g_object_unref(scaled);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    return g_variant_new("(ii@ay)", size, size, bytes);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Writes the icon at every size of the hicolor theme's layout under `folder`
// and once more at the top (where a host that takes the folder as a flat
// search path looks). Answers the icon's name, or empty when it could not.
std::string write_icon_files(GdkPixbuf* image, std::string const& folder, std::string const& name)
{
    if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return {};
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
            if (!write(folder + "/hicolor/" + dim + "x" + dim + "/apps", size))
                return {};
        }
    return write(folder, own) ? name : std::string();
}

// --- the menu (com.canonical.dbusmenu): the root is 0, the entries 1 up

std::string menu_label(std::string const& text)
{
    // An underscore marks the next letter as the access key; the texts have
    // none, so every underscore is doubled to stand for itself.
    std::string label;
    for (char c : text) {
        label.push_back(c);
        if (c == '_')
            label.push_back('_');
    }
    return label;
}

bool wanted(GVariant* names, char const* name)
{
    if (g_variant_n_children(names) == 0)
        return true;
    for (gsize i = 0; i < g_variant_n_children(names); ++i) {
        char const* one = nullptr;
        g_variant_get_child(names, i, "&s", &one);
        if (g_strcmp0(one, name) == 0)
            return true;
    }
    return false;
}

GVariant* menu_properties(StatusItem const& item, int id, GVariant* names)
{
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    auto add = [&](char const* name, GVariant* value) {
        if (wanted(names, name))
            g_variant_builder_add(&props, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    if (id == 0) {
        add("children-display", g_variant_new_string("submenu"));
    } else {
        auto const& entry = item.settings.menu[static_cast<std::size_t>(id - 1)];
        add("label", g_variant_new_string(menu_label(entry.text).c_str()));
        add("enabled", g_variant_new_boolean(entry.enabled));
        add("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
}

bool is_menu_id(StatusItem const& item, int id) { return id >= 0 && id <= static_cast<int>(item.settings.menu.size()); }

GVariant* menu_layout(StatusItem const& item, int id, int depth, GVariant* names)
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0)
        for (int child = 1; child <= static_cast<int>(item.settings.menu.size()); ++child)
            g_variant_builder_add(&children, "v", menu_layout(item, child, depth - 1, names));
    return g_variant_new("(i@a{sv}av)", id, menu_properties(item, id, names), &children);
}

void menu_event(StatusItem& item, int id, char const* event)
{
    if (id < 1 || !is_menu_id(item, id) || g_strcmp0(event, "clicked") != 0)
        return;
    auto const& entry = item.settings.menu[static_cast<std::size_t>(id - 1)];
    if (entry.enabled && item.settings.on_menu_item) {
        // Copy: the handler may end the process or add icons.
        std::string chosen = entry.id;
        item.settings.on_menu_item(chosen);
    }
}

void on_menu_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    auto unknown = [&] {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
    };
    if (g_strcmp0(method, "GetLayout") == 0) {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        if (is_menu_id(item, parent))
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, menu_layout(item, parent, depth, names)));
        else
            unknown();
        g_variant_unref(names);
    } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        GVariantBuilder found;
        g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
        for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
            gint32 id = 0;
            g_variant_get_child(ids, i, "i", &id);
            if (is_menu_id(item, id))
                g_variant_builder_add(&found, "(i@a{sv})", id, menu_properties(item, id, names));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
        g_variant_unref(ids);
        g_variant_unref(names);
    } else if (g_strcmp0(method, "GetProperty") == 0) {
        gint32 id = 0;
        char const* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* value = nullptr;
        if (is_menu_id(item, id)) {
            GVariant* every = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
            GVariant* props = g_variant_ref_sink(menu_properties(item, id, every));
            value = g_variant_lookup_value(props, name, nullptr);
            g_variant_unref(props);
            g_variant_unref(every);
        }
        if (value)
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        else
            unknown();
        if (value)
            g_variant_unref(value);
    } else if (g_strcmp0(method, "Event") == 0) {
        gint32 id = 0;
        char const* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        std::string chosen_event = event;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        menu_event(item, id, chosen_event.c_str());
    } else if (g_strcmp0(method, "EventGroup") == 0) {
        GVariant* events = nullptr;
        g_variant_get(parameters, "(@a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<std::pair<int, std::string>> chosen;
        for (gsize i = 0; i < g_variant_n_children(events); ++i) {
            gint32 id = 0;
            char const* event = nullptr;
            g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
            if (is_menu_id(item, id))
                chosen.emplace_back(id, event);
            else
                g_variant_builder_add(&errors, "i", id);
        }
        g_variant_unref(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        for (auto const& [id, event] : chosen)
            menu_event(item, id, event.c_str());
    } else if (g_strcmp0(method, "AboutToShow") == 0) {
        // The menu never changes, so it never needs an update.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
        GVariant* ids = nullptr;
        g_variant_get(parameters, "(@ai)", &ids);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
            gint32 id = 0;
            g_variant_get_child(ids, i, "i", &id);
            if (!is_menu_id(item, id))
                g_variant_builder_add(&errors, "i", id);
        }
        g_variant_unref(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    }
}

GVariant* on_menu_property(GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer)
{
    if (g_strcmp0(name, "Version") == 0)
        return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0)
        return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
    if (g_strcmp0(name, "Status") == 0)
        return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0)
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// --- the item

void on_item_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto& item = *static_cast<StatusItem*>(data);
    gint32 x = 0, y = 0;
    if (g_strcmp0(method, "Activate") == 0 || g_strcmp0(method, "ContextMenu") == 0)
        g_variant_get(parameters, "(ii)", &x, &y);
    std::string const called = method;
    // The answer goes first: what the call does may end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (called == "Activate" && item.settings.on_activate)
        item.settings.on_activate();
    else if (called == "ContextMenu" && item.settings.on_context_menu)
        item.settings.on_context_menu(x, y);
    // SecondaryActivate (a middle click) and Scroll do nothing.
}

GVariant* on_item_property(GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer data)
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
    if (property == "IconThemePath")
        return text(item.icon_name.empty() ? std::string() : item.settings.icon_folder);
    if (property == "IconPixmap")
        return status_item_pixmaps(item.image);
    if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName")
        return text("");
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
        return no_pixmaps();
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item.settings.tooltip.c_str(), "");
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(item.settings.item_is_menu);
    if (property == "Menu" && !item.settings.menu.empty())
        return g_variant_new_object_path(menu_path);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// --- registration with the watcher

struct Round {
    StatusItem* item;
    unsigned round;
    bool current() const { return item->watcher_round == round; }
};

void on_registered(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Round> round(static_cast<Round*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply)
        g_variant_unref(reply);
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
    item.bus_name = std::move(name);
    for (char const* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        g_dbus_connection_signal_subscribe(item.connection, watcher_name, watcher_name, signal, watcher_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_host_change, &item, nullptr);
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
    if (item.bus_name.empty() && connection)
        watch_watcher(item, g_dbus_connection_get_unique_name(connection));
}

GDBusConnection* own_connection()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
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
    if (!any)
        if (GVariant* one = pixmap(image, own))
            g_variant_builder_add_value(&list, one);
    return g_variant_builder_end(&list);
}

StatusItem* start_status_item(StatusItemSettings settings)
{
    static int made = 0;
    GDBusConnection* connection = own_connection();
    if (!connection)
        return nullptr;
    // Items live as long as the process.
    auto* item = new StatusItem;
    item->settings = std::move(settings);
    item->connection = connection;
    item->image = gdk_pixbuf_copy(item->settings.image);
    item->settings.image = nullptr;
    item->icon_name = write_icon_files(item->image, item->settings.icon_folder, item->settings.id);

    static GDBusInterfaceVTable const item_vtable{on_item_call, on_item_property, nullptr, {}};
    bool const with_menu = !item->settings.menu.empty();
    std::string xml = "<node>";
    for (char const* name : item_interfaces)
        xml += item_interface_xml(name, with_menu);
    xml += "</node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    for (char const* name : item_interfaces)
        g_dbus_connection_register_object(connection, item_path, g_dbus_node_info_lookup_interface(node, name),
            &item_vtable, item, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (with_menu) {
        static GDBusInterfaceVTable const menu_vtable{on_menu_call, on_menu_property, nullptr, {}};
        GDBusNodeInfo* menu = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
        g_dbus_connection_register_object(connection, menu_path, menu->interfaces[0], &menu_vtable, item, nullptr, nullptr);
        g_dbus_node_info_unref(menu);
    }

    std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
        on_name_lost, item, nullptr);
    return item;
}

bool status_item_shown(StatusItem const& item) { return item.shown; }

}
