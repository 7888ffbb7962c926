#!/usr/bin/python3
"""A desktop keyring that is slow or stuck, for the start-up benchmark.

Owns the Secret Service's name on the session bus it is started on and takes every call made to
it, then answers each with an error after DELAY seconds ("slow"), or never ("hung"). Prints
"ready" once it owns the name.

Usage: fake-secret-service.py slow DELAY | hung
"""
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

mode = sys.argv[1] if len(sys.argv) > 1 else "hung"
delay_ms = int(float(sys.argv[2]) * 1000) if mode == "slow" and len(sys.argv) > 2 else 4000

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.secrets", bus)


def answer_late(message):
    reply = dbus.lowlevel.ErrorMessage(message, "org.freedesktop.DBus.Error.Failed", "the keyring is busy")
    bus.send_message(reply)
    return False


def on_message(connection, message):
    if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return None
    if message.get_interface() == "org.freedesktop.DBus.Peer":
        return None
    if mode == "slow":
        GLib.timeout_add(delay_ms, answer_late, message)
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


bus.add_message_filter(on_message)
print("ready", flush=True)
GLib.MainLoop().run()
