// The look of the engine's own pop-ups and controls. WebKitGTK draws its
// drop-down lists and date pickers as GTK widgets, and takes the page's
// preferred colour scheme from GTK's settings, so one setting serves both.

#include "gtk_app.hpp"

namespace zorvik::gtk {

namespace {

constexpr char const* prefer_dark = "gtk-application-prefer-dark-theme";

// The pages' primary background in each appearance (web/src/styles/index.css).
constexpr GdkRGBA light_background{1, 1, 1, 1};
constexpr GdkRGBA dark_background{0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1};

}

GdkRGBA page_background()
{
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, prefer_dark, &dark, nullptr);
    return dark ? dark_background : light_background;
}

}

namespace zorvik::shell {

void set_appearance(AppHandle, Appearance appearance)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    switch (appearance) {
    case Appearance::system:
        // Drops the program's own value: the desktop's (its settings daemon,
        // settings.ini) applies again, and so do its later changes.
        gtk_settings_reset_property(settings, gtk::prefer_dark);
        break;
    case Appearance::light:
        g_object_set(settings, gtk::prefer_dark, FALSE, nullptr);
        break;
    case Appearance::dark:
        g_object_set(settings, gtk::prefer_dark, TRUE, nullptr);
        break;
    }
    // A window shown later, or a page that loads again, starts in the new colour.
    if (auto* b = gtk::backend())
        for (auto const& w : b->windows)
            if (!w->destroyed)
                gtk::paint_empty_areas(*w);
}

}
