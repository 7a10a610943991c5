#pragma once

#include "shortcuts/shortcuts_x11.hpp"

#include <functional>
#include <string>
#include <vector>

// System-wide shortcuts through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), which Wayland
// desktops offer where X11 key grabs reach only X11 windows. The desktop owns
// the keys: the program names its shortcuts, suggests a trigger for each, and
// hears when one is pressed. Everything here runs on the main thread.
namespace zorvik::gtk {

struct PortalShortcut {
    std::string id; // stable across launches: the desktop keeps the user's trigger under it
    std::string description;
    std::string preferred_trigger; // as the XDG shortcuts format writes it: "CTRL+ALT+LOGO+space"
};

struct PortalCallbacks {
    // A bound shortcut was pressed (Activated) or let go (Deactivated).
    std::function<void(std::string const& id, KeyState state)> on_key;
    // The portal is missing, refused or failed; the text says which. Called
    // at most once, and nothing is called after it.
    std::function<void(std::string const& why)> on_unavailable;
};

// Registers the program under its application id (where the portal has a
// registry for programs outside a sandbox), opens one session, lists what it
// holds and binds the shortcuts it does not hold yet. Returns at once; the
// answers come on the main loop.
void bind_portal_shortcuts(std::string const& app_id, std::vector<PortalShortcut> shortcuts, PortalCallbacks callbacks);

// Whether this is a Wayland session (XDG_SESSION_TYPE is "wayland" or
// WAYLAND_DISPLAY is set), where the portal is asked before any key grab.
bool in_wayland_session();

// The combination in the XDG shortcuts format: "CTRL+ALT+LOGO+space".
std::string portal_trigger(X11Combination const& combination);

}
