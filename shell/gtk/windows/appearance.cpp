// The look of the engine's own pop-ups and controls. WebKitGTK draws its
// drop-down lists and date pickers as GTK widgets, and takes the page's
// preferred colour scheme from GTK's settings, so one setting serves both.

#include "gtk_app.hpp"

namespace zorvik::shell {

void set_appearance(AppHandle, Appearance appearance)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    constexpr char const* prefer_dark = "gtk-application-prefer-dark-theme";
    switch (appearance) {
    case Appearance::system:
        // Drops the program's own value: the desktop's (its settings daemon,
        // settings.ini) applies again, and so do its later changes.
        gtk_settings_reset_property(settings, prefer_dark);
        return;
    case Appearance::light:
        g_object_set(settings, prefer_dark, FALSE, nullptr);
        return;
    case Appearance::dark:
        g_object_set(settings, prefer_dark, TRUE, nullptr);
        return;
    }
}

}
