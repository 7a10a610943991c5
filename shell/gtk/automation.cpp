// WebDriver automation (WebKitWebDriver), allowed only when the program was
// started with --automation. The driver's session sees every window's page
// as a browsing context; a new session starts on the main window's page.

#include "gtk_app.hpp"

#include "core/app.hpp"

#include <cstdio>

namespace zorvik::gtk {

namespace {

GtkWidget* on_create_web_view(WebKitAutomationSession*, gpointer)
{
    // The session's first browsing context is the main window's page; a
    // driver asking for more windows gets nothing, as the application opens
    // its windows itself.
    static bool handed_out = false;
    auto main = find_native("main");
    if (!main || !main->view || handed_out)
        return nullptr;
    handed_out = true;
    return GTK_WIDGET(main->view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer)
{
    auto* b = backend();
    auto const& version = b->app->context.package.version;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "zorvik");
    webkit_application_info_set_version(info, static_cast<guint64>(version.major), static_cast<guint64>(version.minor),
        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}

void set_up_automation(shell::BackendApp& backend)
{
    webkit_web_context_set_automation_allowed(backend.web_context, TRUE);
    g_signal_connect(backend.web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}

}
