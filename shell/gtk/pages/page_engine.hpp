// How the program sets up the web engine for its pages: the process-wide
// choices made before GTK starts, and the settings every page shares. Both
// depend on whether this session can reach a GPU.
#pragma once

#include <webkit2/webkit2.h>

namespace zorvik::gtk {

// The engine's process-wide choices, made before GTK and WebKit start.
void prepare_page_engine();
// The settings of every page; owned here, shared by every view.
WebKitSettings* page_settings();

}
