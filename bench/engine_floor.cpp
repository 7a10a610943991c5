// The web engine's own floor for the benchmark's workload: a bare WebKitGTK
// program whose engine is set up by the desktop program's own code
// (shell/gtk/pages/page_engine.cpp), with one web process for every view as there,
// blank documents instead of the interface, and a script message handler that
// only reads each message's text and answers "null". What it measures is what
// the engine itself takes for the work, without the program.
//
//   engine_floor --views N --script FILE [--page HTML-FILE]
//
// Opens N windows, each with a view of a blank document (the first view shows
// the document of HTML-FILE instead, loaded from its file:// address so that
// it has navigation timing, when given), and once every view has
// loaded runs the body of an async function read from FILE in the first
// view. The function posts to the handler `floor` and returns a text, which is
// written to standard output on one line. The program then keeps running, so
// that its memory can be read, until it is sent SIGTERM or SIGINT.
#include "pages/page_engine.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The desktop program's windows, at their sizes: main, the hidden tray window,
// quick-add and preferences.
struct WindowKind {
    int width, height;
    gboolean shown;
};
WindowKind const window_kinds[] = {{1200, 800, TRUE}, {320, 400, FALSE}, {500, 220, TRUE}, {600, 500, TRUE}};
int const window_kind_count = sizeof window_kinds / sizeof window_kinds[0];

int views_loading;
WebKitWebView* first_view;
char* script_body;
char* first_page;

// Reads the text as the desktop program reads every command message, and
// answers as its quickest command does.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    g_free(jsc_value_to_string(value));
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "null");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        fprintf(stderr, "engine_floor: the script failed: %s\n", error->message);
        g_error_free(error);
        exit(1);
    }
    char* text = jsc_value_to_string(value);
    printf("%s\n", text);
    fflush(stdout);
    g_free(text);
    g_object_unref(value);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED || --views_loading > 0)
        return;
    webkit_web_view_call_async_javascript_function(first_view, script_body, -1, nullptr, nullptr, nullptr, nullptr,
        on_script_done, nullptr);
}

gboolean on_quit_signal(gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}

int main(int argc, char** argv)
{
    int views = 1;
    char const* script_file = nullptr;
    char const* page_file = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--views") == 0)
            views = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--script") == 0)
            script_file = argv[i + 1];
        else if (strcmp(argv[i], "--page") == 0)
            page_file = argv[i + 1];
    }
    if (views < 1 || views > window_kind_count || !script_file) {
        fprintf(stderr, "usage: engine_floor --views N --script FILE [--page HTML-FILE]\n");
        return 2;
    }
    GError* error = nullptr;
    if (!g_file_get_contents(script_file, &script_body, nullptr, &error)) {
        fprintf(stderr, "engine_floor: %s\n", error->message);
        return 2;
    }
    if (page_file && !(first_page = g_filename_to_uri(page_file, nullptr, &error))) {
        fprintf(stderr, "engine_floor: %s\n", error->message);
        return 2;
    }

    zorvik::gtk::prepare_page_engine();
    gtk_init(&argc, &argv);
    g_unix_signal_add(SIGTERM, on_quit_signal, nullptr);
    g_unix_signal_add(SIGINT, on_quit_signal, nullptr);

    WebKitSettings* settings = zorvik::gtk::page_settings();
    WebKitWebContext* context = webkit_web_context_new();
    views_loading = views;
    for (int i = 0; i < views; i++) {
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
        auto* view = static_cast<GObject*>(first_view
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "user-content-manager", manager,
                "settings", settings, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                "settings", settings, nullptr));
        g_object_unref(manager);
        if (!first_view)
            first_view = WEBKIT_WEB_VIEW(view);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), window_kinds[i].width, window_kinds[i].height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
        if (first_page && WEBKIT_WEB_VIEW(view) == first_view)
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), first_page);
        else
            webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><meta charset=utf-8><title>floor</title>",
                "about:blank");
        if (window_kinds[i].shown)
            gtk_widget_show(window);
    }
    gtk_main();
    return 0;
}
