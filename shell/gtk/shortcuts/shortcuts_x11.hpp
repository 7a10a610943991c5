#pragma once

#include <zorvik/shell/result.hpp>

#include <functional>
#include <string>

#include <gtk/gtk.h>

// System-wide key combinations on X11: passive key grabs on the root window,
// read back through a GDK event filter. Everything here runs on the main
// thread.
namespace zorvik::gtk {

enum class X11Modifier : unsigned {
    shift = 1u << 0,
    control = 1u << 1,
    alt = 1u << 2, // the macOS Option key
    super = 1u << 3, // the macOS Command key
};

inline unsigned operator|(X11Modifier a, X11Modifier b) { return static_cast<unsigned>(a) | static_cast<unsigned>(b); }
inline unsigned operator|(unsigned a, X11Modifier b) { return a | static_cast<unsigned>(b); }

enum class KeyState { pressed, released };

struct X11Combination {
    unsigned modifiers{}; // X11Modifier flags
    unsigned keysym{}; // an X keysym, e.g. XK_space, XK_t
    std::string text; // how messages name it, e.g. "Control+Alt+Super+Space"
};

using X11ShortcutHandler = std::function<void(KeyState)>;

// Grabs the combination on the default display's root window, also with Num
// Lock and Caps Lock on, so that those locks do not disable it. The grab is
// checked at once: a combination another client holds fails here (with every
// partial grab undone) rather than later through an asynchronous X error.
// The handler then gets every press and every release of it. Fails on a
// display that is not X11, for a key the keyboard lacks, or for a held
// combination; the failure text names the combination.
shell::Status grab_x11_combination(X11Combination const& combination, X11ShortcutHandler handler);

}
