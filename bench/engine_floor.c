// The web engine's own floor for the benchmark's workload: a bare WebKitGTK
// program with the engine set up as the desktop program sets it up (one web
// process for every view; without a GPU, no DMA-BUF renderer and no
// accelerated compositing), blank documents instead of the interface, and a
// script message handler that only reads each message's text and answers
// "null". What it measures is what no change of ours can go below.
//
//   engine_floor --views N --script FILE
//
// Opens N windows (up to four: the desktop program's main, hidden tray,
// quick-add and preferences windows, at their sizes), each with a view of a
// blank document, and runs the body of
// an async function read from FILE in the first view once every view has
// loaded. The function posts to the handler `floor` and returns a text, which
// is written to standard output on one line. The program then keeps running,
// so that its memory can be read, until it is sent SIGTERM or SIGINT.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static struct {
    int width, height;
    gboolean shown;
} const window_kinds[] = {{1200, 800, TRUE}, {320, 400, FALSE}, {500, 220, TRUE}, {600, 500, TRUE}};
static int const window_kind_count = sizeof window_kinds / sizeof window_kinds[0];

static int views_loading;
static WebKitWebView* first_view;
static char* script_body;

// As the desktop program decides: a GPU is there when a DRM render node may be
// opened for reading and writing.
static gboolean has_render_node(void)
{
    GDir* dir = g_dir_open("/dev/dri", 0, NULL);
    if (!dir)
        return FALSE;
    gboolean found = FALSE;
    for (char const* name; !found && (name = g_dir_read_name(dir));) {
        if (!g_str_has_prefix(name, "renderD"))
            continue;
        char* path = g_build_filename("/dev/dri", name, NULL);
        found = g_access(path, R_OK | W_OK) == 0;
        g_free(path);
    }
    g_dir_close(dir);
    return found;
}

// Reads the text as the desktop program reads every command message, and
// answers as its quickest command does.
static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
    gpointer data)
{
    (void)manager;
    (void)data;
    g_free(jsc_value_to_string(value));
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "null");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

static void on_script_done(GObject* source, GAsyncResult* result, gpointer data)
{
    (void)data;
    GError* error = NULL;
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

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    (void)view;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED || --views_loading > 0)
        return;
    webkit_web_view_call_async_javascript_function(first_view, script_body, -1, NULL, NULL, NULL, NULL,
        on_script_done, NULL);
}

static gboolean on_quit_signal(gpointer data)
{
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv)
{
    int views = 1;
    char const* script_file = NULL;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--views") == 0)
            views = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--script") == 0)
            script_file = argv[i + 1];
    }
    if (views < 1 || views > window_kind_count || !script_file) {
        fprintf(stderr, "usage: engine_floor --views N --script FILE\n");
        return 2;
    }
    GError* error = NULL;
    if (!g_file_get_contents(script_file, &script_body, NULL, &error)) {
        fprintf(stderr, "engine_floor: %s\n", error->message);
        return 2;
    }

    gboolean const gpu = has_render_node();
    if (!gpu)
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    gtk_init(&argc, &argv);
    g_unix_signal_add(SIGTERM, on_quit_signal, NULL);
    g_unix_signal_add(SIGINT, on_quit_signal, NULL);

    WebKitSettings* settings = webkit_settings_new();
    if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebContext* context = webkit_web_context_new();
    views_loading = views;
    for (int i = 0; i < views; i++) {
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
        g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
        GObject* view = first_view
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "user-content-manager", manager,
                "settings", settings, NULL)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                "settings", settings, NULL);
        g_object_unref(manager);
        if (!first_view)
            first_view = WEBKIT_WEB_VIEW(view);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), window_kinds[i].width, window_kinds[i].height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><meta charset=utf-8><title>floor</title>",
            "about:blank");
        if (window_kinds[i].shown)
            gtk_widget_show(window);
    }
    gtk_main();
    return 0;
}
