/*
 * Serves a fixed tray menu over D-Bus as com.canonical.dbusmenu. export_dbus_menu moves the
 * DbusMenu to the heap and registers it with a vtable whose method and property handlers read it.
 * on_menu_call routes each call by name, building layouts and property maps from the entries
 * through menu_layout and menu_properties. Ids are 0 for the root and n for entries[n-1]. Click
 * events are answered first and only then passed to menu_event, which calls on_chosen for enabled
 * entries. The menu never changes after export, so the layout revision stays 1.
 */
#include "tray/dbus_menu.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace zorvik::gtk {

namespace {

// Introspection data for the one interface served here; export_dbus_menu registers its first
// interface, and the vtable handlers must answer the methods and properties it declares.
constexpr char menu_xml[]
    = "<node><interface name='com.canonical.dbusmenu'>"
      "<property name='Version' type='u' access='read'/>"
      "<property name='TextDirection' type='s' access='read'/>"
      "<property name='Status' type='s' access='read'/>"
      "<property name='IconThemePath' type='as' access='read'/>"
      "<method name='GetLayout'><arg name='parentId' type='i' direction='in'/>"
      "<arg name='recursionDepth' type='i' direction='in'/><arg name='propertyNames' type='as' direction='in'/>"
      "<arg name='revision' type='u' direction='out'/><arg name='layout' type='(ia{sv}av)' direction='out'/></method>"
      "<method name='GetGroupProperties'><arg name='ids' type='ai' direction='in'/>"
      "<arg name='propertyNames' type='as' direction='in'/><arg name='properties' type='a(ia{sv})' "
      "direction='out'/></method>"
      "<method name='GetProperty'><arg name='id' type='i' direction='in'/><arg name='name' type='s' direction='in'/>"
      "<arg name='value' type='v' direction='out'/></method>"
      "<method name='Event'><arg name='id' type='i' direction='in'/><arg name='eventId' type='s' direction='in'/>"
      "<arg name='data' type='v' direction='in'/><arg name='timestamp' type='u' direction='in'/></method>"
      "<method name='EventGroup'><arg name='events' type='a(isvu)' direction='in'/>"
      "<arg name='idErrors' type='ai' direction='out'/></method>"
      "<method name='AboutToShow'><arg name='id' type='i' direction='in'/><arg name='needUpdate' type='b' "
      "direction='out'/></method>"
      "<method name='AboutToShowGroup'><arg name='ids' type='ai' direction='in'/>"
      "<arg name='updatesNeeded' type='ai' direction='out'/><arg name='idErrors' type='ai' direction='out'/></method>"
      "<signal name='ItemsPropertiesUpdated'><arg name='updatedProps' type='a(ia{sv})'/>"
      "<arg name='removedProps' type='a(ias)'/></signal>"
      "<signal name='LayoutUpdated'><arg name='revision' type='u'/><arg name='parent' type='i'/></signal>"
      "<signal name='ItemActivationRequested'><arg name='id' type='i'/><arg name='timestamp' type='u'/></signal>"
      "</interface></node>";

// Example: "a_b" becomes "a__b", so the host shows a literal underscore.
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

// An empty name list means the host asked for every property, as the dbusmenu protocol defines;
// otherwise the list is searched linearly for an exact match.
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

// Builds an a{sv} property map for one id. Callers must check the id with is_menu_id first,
// because entries are indexed without bounds checks.
GVariant* menu_properties(DbusMenu const& menu, int id, GVariant* names)
{
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // A value that is not wanted is still a new floating reference, so it is sunk and dropped here
    // to avoid leaking it.
    auto add = [&](char const* name, GVariant* value) {
        if (wanted(names, name))
            g_variant_builder_add(&props, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    // The root has no label of its own; "children-display" tells the host to show its children as
    // a menu.
    if (id == 0) {
        add("children-display", g_variant_new_string("submenu"));
    } else {
        auto const& entry = menu.entries[static_cast<std::size_t>(id - 1)];
        add("label", g_variant_new_string(menu_label(entry.text).c_str()));
        add("enabled", g_variant_new_boolean(entry.enabled));
        add("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
}

// Valid ids run from 0 (root) to entries.size(); for example, with three entries, ids 0 through 3.
bool is_menu_id(DbusMenu const& menu, int id) { return id >= 0 && id <= static_cast<int>(menu.entries.size()); }

// Only the root has children, and they are added only when depth is nonzero. A negative depth
// (unlimited) therefore still yields the full tree, while depth 0 returns the root without
// children. Each child layout is a floating variant that the builder takes over.
GVariant* menu_layout(DbusMenu const& menu, int id, int depth, GVariant* names)
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0)
        for (int child = 1; child <= static_cast<int>(menu.entries.size()); ++child)
            g_variant_builder_add(&children, "v", menu_layout(menu, child, depth - 1, names));
    return g_variant_new("(i@a{sv}av)", id, menu_properties(menu, id, names), &children);
}

// Ignores the root, unknown ids, events other than "clicked" and disabled entries.
void menu_event(DbusMenu& menu, int id, char const* event)
{
    if (id < 1 || !is_menu_id(menu, id) || g_strcmp0(event, "clicked") != 0)
        return;
    auto const& entry = menu.entries[static_cast<std::size_t>(id - 1)];
    if (entry.enabled && menu.on_chosen) {
        // Copy: the handler may end the process or add icons.
        std::string chosen = entry.id;
        menu.on_chosen(chosen);
    }
}

// Each branch must complete the invocation exactly once, either by returning a value or an error.
void on_menu_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto& menu = *static_cast<DbusMenu*>(data);
    auto unknown = [&] {
        g_dbus_method_invocation_return_error_literal(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
    };
    if (g_strcmp0(method, "GetLayout") == 0) {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        // The "@as" result is a new reference, released after the reply.
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        // The revision is always 1 because the layout never changes.
        if (is_menu_id(menu, parent))
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u@(ia{sv}av))", 1u, menu_layout(menu, parent, depth, names)));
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
            // Unknown ids are skipped rather than reported, so the reply lists only real items.
            if (is_menu_id(menu, id))
                g_variant_builder_add(&found, "(i@a{sv})", id, menu_properties(menu, id, names));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
        g_variant_unref(ids);
        g_variant_unref(names);
    } else if (g_strcmp0(method, "GetProperty") == 0) {
        gint32 id = 0;
        char const* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* value = nullptr;
        if (is_menu_id(menu, id)) {
            // An empty name list makes menu_properties include every property, so any known name
            // can be looked up. Both variants are sunk because they start floating.
            GVariant* every = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
            GVariant* props = g_variant_ref_sink(menu_properties(menu, id, every));
            // Returns NULL for a name the item lacks, which leads to the same error as an unknown
            // id.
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
        // The event name points into the call's parameters, which may be freed along with the
        // invocation when it is answered, so it is copied first.
        std::string chosen_event = event;
        // The reply goes out before the handler runs, so the host gets its answer even if the
        // handler takes time or ends the process.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        menu_event(menu, id, chosen_event.c_str());
    } else if (g_strcmp0(method, "EventGroup") == 0) {
        GVariant* events = nullptr;
        g_variant_get(parameters, "(@a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // Events are gathered with copied names and run only after the reply, as in Event. A valid
        // id with an event other than "clicked" is not counted as an error.
        std::vector<std::pair<int, std::string>> chosen;
        for (gsize i = 0; i < g_variant_n_children(events); ++i) {
            gint32 id = 0;
            char const* event = nullptr;
            g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
            if (is_menu_id(menu, id))
                chosen.emplace_back(id, event);
            else
                g_variant_builder_add(&errors, "i", id);
        }
        g_variant_unref(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        for (auto const& [id, event] : chosen)
            menu_event(menu, id, event.c_str());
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
            if (!is_menu_id(menu, id))
                g_variant_builder_add(&errors, "i", id);
        }
        g_variant_unref(ids);
        // No item ever needs an update, so updatesNeeded is always empty, and only unknown ids are
        // listed in idErrors.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
    } else {
        g_dbus_method_invocation_return_error(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    }
}

GVariant* on_menu_property(
    GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer)
{
    // Version 3 of the dbusmenu protocol.
    if (g_strcmp0(name, "Version") == 0)
        return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0)
        return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
    if (g_strcmp0(name, "Status") == 0)
        return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0)
        return g_variant_new_strv(nullptr, 0);
    // Unknown properties fail with a D-Bus error instead of a NULL value.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}
}

bool export_dbus_menu(GDBusConnection* connection, char const* path, DbusMenu menu)
{
    // The vtable is static because GDBus keeps the pointer for as long as the object stays
    // registered.
    static GDBusInterfaceVTable const vtable{on_menu_call, on_menu_property, nullptr, {}};
    // Parsing the constant XML is expected to succeed, so no error is collected.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
    // The menu lives as long as the process, like the icon it belongs to.
    auto* exported = new DbusMenu(std::move(menu));
    // No free function is passed, so a registered menu is never deleted. The registration id is
    // not stored, so the object stays exported.
    guint id
        = g_dbus_connection_register_object(connection, path, node->interfaces[0], &vtable, exported, nullptr, nullptr);
    // The registration keeps its own reference to the interface info, so the parsed node can be
    // released here.
    g_dbus_node_info_unref(node);
    // A failed registration never took ownership of the menu, so it is deleted here.
    if (id == 0)
        delete exported;
    return id != 0;
}

}
