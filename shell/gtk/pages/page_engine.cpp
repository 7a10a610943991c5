// How the program sets up the web engine for its pages (page_engine.hpp).

#include "pages/page_engine.hpp"

#include "compat.hpp"

#include <EGL/egl.h>
#include <glib/gstdio.h>

namespace zorvik::gtk {

namespace {

// Whether this session can reach a GPU: a DRM render node that we may open.
bool has_render_node()
{
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir)
        return false;
    bool found = false;
    while (char const* name = g_dir_read_name(dir)) {
        if (!g_str_has_prefix(name, "renderD"))
            continue;
        GText path(g_build_filename("/dev/dri", name, nullptr));
        if (g_access(path.get(), R_OK | W_OK) == 0) {
            found = true;
            break;
        }
    }
    g_dir_close(dir);
    return found;
}

// Asked once: the answer decides the engine's set-up before GTK starts and
// every page's settings later, and the two must agree.
bool gpu_reachable()
{
    static bool const reachable = has_render_node();
    return reachable;
}

// Without a GPU this process draws nothing with OpenGL: the web process
// paints the pages and this process only copies their pixels. Yet GDK's GLX
// check at start and WebKit's EGL display, made here when the first page
// loads, each bring up Mesa's software driver, whose LLVM alone keeps some
// 8 MiB of relocated pages private to every process that loads it. GDK is
// told not to use GL, and the EGL library, which reads its drivers once per
// process, is asked for them here while its driver folder points nowhere.
// The folder is restored before anything else runs, so the web process,
// which cannot start without an EGL display, still finds Mesa. A setting the
// user made stays.
void keep_mesa_out_of_this_process()
{
    g_setenv("GDK_GL", "disable", FALSE);
    char const* const vendor_dirs = "__EGL_VENDOR_LIBRARY_DIRS";
    if (g_getenv(vendor_dirs))
        return;
    g_setenv(vendor_dirs, "/nonexistent", TRUE);
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    g_unsetenv(vendor_dirs);
}

}

WebKitSettings* page_settings()
{
    static WebKitSettings* settings = [] {
        auto* s = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
        // Without a GPU, WebKit's accelerated compositing runs on Mesa's
        // software rasteriser: the shared web process then holds some 180 MiB
        // more with the four pages than when WebKit paints them itself, and
        // our pages (plain documents, no WebGL, no video) gain nothing from
        // it. With a GPU, WebKit's default stays.
        if (!gpu_reachable())
            webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        return s;
    }();
    return settings;
}

void prepare_page_engine()
{
    // Without a GPU WebKit paints the pages itself (see page_settings), so
    // no page is ever composited into DMA-BUF buffers; yet WebKit's DMA-BUF
    // renderer brings up Mesa's software EGL in this process before it
    // launches the first web process, and that wait comes before every page.
    // Set before GTK starts any thread that could read the environment; a
    // value the user set stays.
    if (gpu_reachable())
        return;
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    keep_mesa_out_of_this_process();
}

}
