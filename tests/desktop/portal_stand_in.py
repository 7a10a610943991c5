#!/usr/bin/python3
"""A stand-in for the desktop's GlobalShortcuts portal on the session bus.

It owns org.freedesktop.portal.Desktop and serves, at
/org/freedesktop/portal/desktop, org.freedesktop.portal.GlobalShortcuts
(CreateSession, ListShortcuts, BindShortcuts, the Activated and Deactivated
signals) and org.freedesktop.host.portal.Registry, answering each call through
an org.freedesktop.portal.Request object and its Response signal, as the
portal's documentation has it. It writes one JSON line on standard output for
each call it takes (and "ready" once it owns the name), and reads commands on
standard input: "activate ID" sends Activated and then Deactivated for the
shortcut ID of the open session.

  portal_stand_in.py [--refuse] [--bound ID,ID...]

--refuse answers CreateSession with response 2 (failed); --bound makes the
session hold those shortcuts already, as after an earlier launch.
"""
import argparse
import json
import sys

from gi.repository import Gio, GLib

PORTAL = '/org/freedesktop/portal/desktop'
INTERFACES = '''
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
'''
REQUEST = '''
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response">
      <arg type="u" name="response"/>
      <arg type="a{sv}" name="results"/>
    </signal>
  </interface>
</node>
'''
SESSION = '''
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed">
      <arg type="a{sv}" name="details"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
'''


def say(event, **fields):
    print(json.dumps({'event': event, **fields}), flush=True)


class Portal:
    def __init__(self, bus, refuse, bound):
        self.bus = bus
        self.refuse = refuse
        self.bound = {shortcut_id: {'description': '', 'trigger': ''} for shortcut_id in bound}
        self.session = None
        self.objects = []
        self.request_info = Gio.DBusNodeInfo.new_for_xml(REQUEST).interfaces[0]
        self.session_info = Gio.DBusNodeInfo.new_for_xml(SESSION).interfaces[0]
        for info in Gio.DBusNodeInfo.new_for_xml(INTERFACES).interfaces:
            bus.register_object(PORTAL, info, self.on_call, self.on_property, None)

    @staticmethod
    def element(sender):
        return sender.lstrip(':').replace('.', '_')

    def on_property(self, bus, sender, path, interface, name):
        return GLib.Variant('u', 2 if interface.endswith('GlobalShortcuts') else 1)

    def respond(self, sender, token, code, results):
        """Exports the Request at its documented path and answers on it once
        the caller has the handle (after the method's reply)."""
        path = f'{PORTAL}/request/{self.element(sender)}/{token}'
        self.objects.append(self.bus.register_object(path, self.request_info, lambda *a: a[-1].return_value(None), None, None))

        def answer():
            self.bus.emit_signal(sender, path, 'org.freedesktop.portal.Request', 'Response',
                                 GLib.Variant('(ua{sv})', (code, results)))
            return False

        GLib.idle_add(answer)
        return path

    def on_call(self, bus, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == 'Register':
            say('register', app_id=args[0])
            invocation.return_value(None)
            return
        options = args[-1]
        token = options.get('handle_token', 'fallback')
        if method == 'CreateSession':
            say('create-session', handle_token=token, session_handle_token=options.get('session_handle_token'))
            if self.refuse:
                invocation.return_value(GLib.Variant('(o)', (self.respond(sender, token, 2, {}),)))
                return
            self.session = f'{PORTAL}/session/{self.element(sender)}/{options.get("session_handle_token", "s")}'
            self.objects.append(bus.register_object(self.session, self.session_info, self.on_session_call, self.on_property, None))
            results = {'session_handle': GLib.Variant('s', self.session)}
            invocation.return_value(GLib.Variant('(o)', (self.respond(sender, token, 0, results),)))
        elif method == 'ListShortcuts':
            say('list-shortcuts', session=args[0], handle_token=token)
            invocation.return_value(GLib.Variant('(o)', (self.respond(sender, token, 0, {'shortcuts': self.shortcuts()}),)))
        elif method == 'BindShortcuts':
            shortcuts = [{'id': shortcut_id, **properties} for shortcut_id, properties in args[1]]
            say('bind-shortcuts', session=args[0], handle_token=token, parent_window=args[2], shortcuts=shortcuts)
            for shortcut in shortcuts:
                self.bound[shortcut['id']] = {'description': shortcut.get('description', ''),
                                              'trigger': shortcut.get('preferred_trigger', '')}
            invocation.return_value(GLib.Variant('(o)', (self.respond(sender, token, 0, {'shortcuts': self.shortcuts()}),)))
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)

    def on_session_call(self, bus, sender, path, interface, method, parameters, invocation):
        say('close-session', session=path)
        invocation.return_value(None)

    def shortcuts(self):
        return GLib.Variant('a(sa{sv})', [
            (shortcut_id, {'description': GLib.Variant('s', info['description']),
                           'trigger_description': GLib.Variant('s', info['trigger'])})
            for shortcut_id, info in self.bound.items()])

    def activate(self, shortcut_id):
        for signal in ('Activated', 'Deactivated'):
            self.bus.emit_signal(None, PORTAL, 'org.freedesktop.portal.GlobalShortcuts', signal,
                                 GLib.Variant('(osta{sv})', (self.session, shortcut_id, GLib.get_monotonic_time() // 1000, {})))
        say('activated', id=shortcut_id)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--refuse', action='store_true')
    parser.add_argument('--bound', default='')
    options = parser.parse_args()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    portal = Portal(bus, options.refuse, [i for i in options.bound.split(',') if i])
    loop = GLib.MainLoop()

    def on_name(*_):
        say('ready')

    Gio.bus_own_name_on_connection(bus, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE, on_name, lambda *_: loop.quit())

    def on_input(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        command, _, argument = line.strip().partition(' ')
        if command == 'activate':
            portal.activate(argument)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    loop.run()


if __name__ == '__main__':
    main()
