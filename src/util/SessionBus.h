#pragma once

#include <QString>

/// The address to give the session-bus lookup when no session bus is named
/// (`mAddress` empty) and none can be started: the bus's standard socket in
/// `mRuntimeDir` (or /run/user/`mUid` when that is empty), which the lookup
/// would try first anyway. Empty when the lookup should be left alone: an
/// address is named, or a dbus-launch that could start a bus is in /usr/bin
/// or on `mPath`.
///
/// Without it, a program on a display with no session bus (a counter's
/// kiosk session, a virtual display) asks the bus library to launch one: it
/// forks the whole program to look for dbus-launch along the path, and the
/// first window waits on that, then pays for every page the fork shared.
QString SessionBusAddressWithoutLaunch(const QString &mAddress, const QString &mRuntimeDir, const QString &mPath,
                                       uint mUid);

/// Sets DBUS_SESSION_BUS_ADDRESS to SessionBusAddressWithoutLaunch's answer
/// for this process's environment, when it has one. Called before the
/// application object is made.
void AvoidFutileSessionBusLaunch();
