#!/usr/bin/python3
"""Stand-ins for a desktop's StatusNotifierItem services, and a reader of items.

    status_notifier_stand_in.py watcher     the org.kde.StatusNotifierWatcher service;
                                            prints a JSON line for each registration
    status_notifier_stand_in.py host        a host: registers with each watcher that appears
    status_notifier_stand_in.py read NAME   prints the item registered as NAME as JSON
    status_notifier_stand_in.py call NAME METHOD X Y
    status_notifier_stand_in.py click NAME LABEL   sends "clicked" to the menu entry LABEL

Runs on the session bus of DBUS_SESSION_BUS_ADDRESS, with GLib's own D-Bus (GIO).
"""
import json
import os
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = 'org.kde.StatusNotifierWatcher'
WATCHER_PATH = '/StatusNotifierWatcher'
ITEM_PATH = '/StatusNotifierItem'
WATCHER_XML = '''<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierHostUnregistered"/>
</interface></node>'''


def say(**fields):
    print(json.dumps(fields), flush=True)


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def run_watcher():
    connection = bus()
    items = {}  # registered service -> its owner's unique name
    hosts = set()
    watches = {}

    def emit(signal, args=None):
        connection.emit_signal(None, WATCHER_PATH, WATCHER, signal, args)

    def gone(owner):
        for service in [s for s, o in items.items() if o == owner]:
            del items[service]
            emit('StatusNotifierItemUnregistered', GLib.Variant('(s)', (service,)))
            say(event='unregistered', service=service)
        if owner in hosts:
            hosts.discard(owner)
            emit('StatusNotifierHostUnregistered')
            say(event='host-unregistered')
        Gio.bus_unwatch_name(watches.pop(owner))

    def watch(owner):
        if owner not in watches:
            watches[owner] = Gio.bus_watch_name_on_connection(
                connection, owner, Gio.BusNameWatcherFlags.NONE, None, lambda _c, name: gone(name))

    def on_call(_c, sender, _path, _iface, method, params, invocation):
        service = params.unpack()[0]
        if method == 'RegisterStatusNotifierItem':
            # A path names an object of the sender; a bus name, an item at the usual path.
            name = sender if service.startswith('/') else service
            items[service] = sender
            watch(sender)
            invocation.return_value(None)
            emit('StatusNotifierItemRegistered', GLib.Variant('(s)', (service,)))
            say(event='registered', service=service, sender=sender, name=name)
        elif method == 'RegisterStatusNotifierHost':
            hosts.add(sender)
            watch(sender)
            invocation.return_value(None)
            emit('StatusNotifierHostRegistered')
            say(event='host-registered')

    def on_get(_c, _sender, _path, _iface, name):
        if name == 'RegisteredStatusNotifierItems':
            return GLib.Variant('as', list(items))
        if name == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', bool(hosts))
        return GLib.Variant('i', 0)

    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    connection.register_object(WATCHER_PATH, info, on_call, on_get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(connection, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   lambda *_: say(event='watching'), lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


def run_host():
    connection = bus()
    name = f'org.kde.StatusNotifierHost-{os.getpid()}'

    def register(*_):
        connection.call_sync(WATCHER, WATCHER_PATH, WATCHER, 'RegisterStatusNotifierHost',
                             GLib.Variant('(s)', (name,)), None, Gio.DBusCallFlags.NONE, -1, None)
        say(event='host-registered')

    Gio.bus_own_name_on_connection(connection, name, Gio.BusNameOwnerFlags.NONE, None, None)
    Gio.bus_watch_name_on_connection(connection, WATCHER, Gio.BusNameWatcherFlags.NONE, register, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


def call(connection, name, path, iface, method, args=None, reply=None):
    return connection.call_sync(name, path, iface, method, args,
                                GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)


def properties(connection, name, path, iface):
    return call(connection, name, path, 'org.freedesktop.DBus.Properties', 'GetAll',
                GLib.Variant('(s)', (iface,)), '(a{sv})').unpack()[0]


def menu_entries(connection, name, menu):
    revision, (root, root_props, children) = call(connection, name, menu, 'com.canonical.dbusmenu', 'GetLayout',
                                                  GLib.Variant('(iias)', (0, -1, [])), '(u(ia{sv}av))').unpack()
    return root_props, [{'id': child[0], **child[1], 'children': len(child[2])} for child in children]


def read(name):
    connection = bus()
    found = {}
    for iface in ('org.kde.StatusNotifierItem', 'org.freedesktop.StatusNotifierItem'):
        props = properties(connection, name, ITEM_PATH, iface)
        # The pixels as they came: width, height and the bytes in hex.
        props['IconPixmap'] = [{'width': w, 'height': h, 'argb': bytes(data).hex()} for w, h, data in props['IconPixmap']]
        props['ToolTip'] = list(props['ToolTip'][:1]) + [len(props['ToolTip'][1])] + list(props['ToolTip'][2:])
        for key in ('OverlayIconPixmap', 'AttentionIconPixmap'):
            props[key] = len(props[key])
        found[iface] = props
    item = found['org.kde.StatusNotifierItem']
    item['sameOnBothInterfaces'] = item == found['org.freedesktop.StatusNotifierItem']
    if 'Menu' in item:
        root, entries = menu_entries(connection, name, item['Menu'])
        menu = item['Menu']
        # Only the properties asked for, and nothing for an id that is not there.
        group = call(connection, name, menu, 'com.canonical.dbusmenu', 'GetGroupProperties',
                     GLib.Variant('(aias)', ([1, 2, 99], ['label'])), '(a(ia{sv}))').unpack()[0]
        about = call(connection, name, menu, 'com.canonical.dbusmenu', 'AboutToShow',
                     GLib.Variant('(i)', (0,)), '(b)').unpack()[0]
        item['menu'] = {'root': root, 'entries': entries, 'group': group, 'aboutToShow': about,
                        'properties': properties(connection, name, menu, 'com.canonical.dbusmenu')}
    # The same item answers on the unique name of the name's owner.
    owner = call(connection, 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                 'GetNameOwner', GLib.Variant('(s)', (name,)), '(s)').unpack()[0]
    item['ownerId'] = properties(connection, owner, ITEM_PATH, 'org.kde.StatusNotifierItem')['Id']
    print(json.dumps(item))


def main():
    command, *args = sys.argv[1:]
    if command == 'watcher':
        run_watcher()
    elif command == 'host':
        run_host()
    elif command == 'read':
        read(args[0])
    elif command == 'call':
        name, method, x, y = args
        call(bus(), name, ITEM_PATH, 'org.kde.StatusNotifierItem', method, GLib.Variant('(ii)', (int(x), int(y))))
    elif command == 'click':
        name, label = args
        connection = bus()
        menu = properties(connection, name, ITEM_PATH, 'org.kde.StatusNotifierItem')['Menu']
        entry = next(e for e in menu_entries(connection, name, menu)[1] if e.get('label') == label)
        call(connection, name, menu, 'com.canonical.dbusmenu', 'Event',
             GLib.Variant('(isvu)', (entry['id'], 'clicked', GLib.Variant('i', 0), 0)))
    else:
        sys.exit(f'unknown command {command}')


if __name__ == '__main__':
    main()
