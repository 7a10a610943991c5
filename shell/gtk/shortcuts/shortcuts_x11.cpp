#include "shortcuts/shortcuts_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

// Xlib defines Status as a macro for its own int results, which would rename
// the shell's Status type below; nothing here uses Xlib's.
#undef Status

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorvik::gtk {

namespace {

struct Grab {
    KeyCode keycode{};
    unsigned mask{};
    unsigned ignored{}; // the lock bits that do not change the combination
    bool pressed{};
    // The server time of the last press that reached us, repeats included.
    std::uint32_t last_press{};
    X11ShortcutHandler handler;
};

struct Grabs {
    std::vector<Grab> list;
    bool filter_installed{};
};

Grabs& grabs()
{
    static Grabs instance;
    return instance;
}

// The modifier bit that carries a keysym (Num Lock, Super), read from the
// server's modifier mapping since keyboards differ; 0 when none carries it.
unsigned modifier_mask_of(Display* display, KeySym keysym)
{
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == code) {
                mask = 1u << modifier;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

struct Masks {
    unsigned num_lock{};
    unsigned super{};
};

Masks read_masks(Display* display)
{
    Masks masks;
    masks.num_lock = modifier_mask_of(display, XK_Num_Lock);
    masks.super = modifier_mask_of(display, XK_Super_L);
    if (masks.super == 0)
        masks.super = modifier_mask_of(display, XK_Super_R);
    if (masks.super == 0)
        masks.super = Mod4Mask;
    return masks;
}

unsigned x_mask(unsigned modifiers, Masks const& masks)
{
    unsigned mask = 0;
    if (modifiers & static_cast<unsigned>(X11Modifier::shift))
        mask |= ShiftMask;
    if (modifiers & static_cast<unsigned>(X11Modifier::control))
        mask |= ControlMask;
    if (modifiers & static_cast<unsigned>(X11Modifier::alt))
        mask |= Mod1Mask;
    if (modifiers & static_cast<unsigned>(X11Modifier::super))
        mask |= masks.super;
    return mask;
}

std::vector<unsigned> lock_variants(Masks const& masks)
{
    std::vector<unsigned> variants{0, LockMask};
    if (masks.num_lock != 0) {
        variants.push_back(masks.num_lock);
        variants.push_back(masks.num_lock | LockMask);
    }
    return variants;
}

// How long, in milliseconds, a held key may go without a repeated press.
// Beyond that the key was let go in between, even if its release never
// reached us (a grab of the program's own took the keyboard and gave it up,
// and the release went to another window); without repeats for the key,
// every press is a new one. The margin allows for a busy server.
std::optional<std::uint32_t> longest_repeat_gap(Display* display, KeyCode keycode)
{
    constexpr std::uint32_t margin_ms = 250;
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return std::nullopt;
    std::optional<std::uint32_t> gap;
    if (XkbGetControls(display, XkbControlsEnabledMask | XkbRepeatKeysMask | XkbPerKeyRepeatMask, keyboard) == Success
        && keyboard->ctrls) {
        auto const* controls = keyboard->ctrls;
        bool const repeats = (controls->enabled_ctrls & XkbRepeatKeysMask) != 0
            && (controls->per_key_repeat[keycode / 8] & (1u << (keycode % 8))) != 0;
        if (repeats)
            gap = std::uint32_t{controls->repeat_delay} + controls->repeat_interval + margin_ms;
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return gap;
}

// A press while the combination is down is the key repeating itself, unless
// it came too long after the previous one for a repeat.
bool is_repeat(Display* display, Grab const& grab, std::uint32_t time)
{
    auto gap = longest_repeat_gap(display, grab.keycode);
    return gap && time - grab.last_press <= *gap;
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer)
{
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    for (auto& grab : grabs().list) {
        if (grab.keycode != event->xkey.keycode)
            continue;
        unsigned state = event->xkey.state & 0xff & ~grab.ignored;
        // A held key repeats its press (detectable auto-repeat sends no
        // release in between), but one physical press is one press until
        // the key goes up: the repeats are taken and dropped.
        auto const time = static_cast<std::uint32_t>(event->xkey.time);
        if (event->type == KeyPress && grab.pressed) {
            bool const repeat = is_repeat(event->xkey.display, grab, time);
            grab.last_press = time;
            if (repeat)
                return GDK_FILTER_REMOVE;
            // The release of the last press was lost: it ends here, so that
            // the handler still sees every press followed by its release.
            grab.pressed = false;
            auto handler = grab.handler;
            handler(KeyState::released);
        }
        if (event->type == KeyPress && state == grab.mask) {
            grab.pressed = true;
            grab.last_press = time;
            // Copy: the handler may register further combinations.
            auto handler = grab.handler;
            handler(KeyState::pressed);
            return GDK_FILTER_REMOVE;
        }
        // A release may come after the modifiers are already up, so it is
        // matched by the key and by the press it ends.
        if (event->type == KeyRelease && grab.pressed) {
            grab.pressed = false;
            auto handler = grab.handler;
            handler(KeyState::released);
            return GDK_FILTER_REMOVE;
        }
    }
    return GDK_FILTER_CONTINUE;
}

}

shell::Status grab_x11_combination(X11Combination const& combination, X11ShortcutHandler handler)
{
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display))
        return shell::make_error("global shortcuts need an X11 display");
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    Window root = DefaultRootWindow(display);

    KeyCode keycode = XKeysymToKeycode(display, combination.keysym);
    if (keycode == 0)
        return shell::make_error("the keyboard has no key for " + combination.text);
    Masks masks = read_masks(display);
    unsigned mask = x_mask(combination.modifiers, masks);

    for (auto const& grab : grabs().list)
        if (grab.keycode == keycode && grab.mask == mask)
            return shell::make_error(combination.text + " is already registered");

    // Without detectable auto-repeat a held key sends a release before every
    // repeated press; with it, a release comes only when the key goes up.
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    auto variants = lock_variants(masks);
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : variants)
        XGrabKey(display, keycode, mask | lock, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    int error = gdk_x11_display_error_trap_pop(gdk_display);
    if (error != 0) {
        // Undo the variants that did succeed, so that nothing half-works.
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned lock : variants)
            XUngrabKey(display, keycode, mask | lock, root);
        XSync(display, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        if (error == BadAccess)
            return shell::make_error(combination.text + " is already taken by another program");
        return shell::make_error(combination.text + " cannot be grabbed (X error " + std::to_string(error) + ")");
    }

    if (!grabs().filter_installed) {
        gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, nullptr);
        grabs().filter_installed = true;
    }
    grabs().list.push_back(Grab{keycode, mask, LockMask | masks.num_lock, false, 0, std::move(handler)});
    return shell::Status::success();
}

}
