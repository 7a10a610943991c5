#pragma once

// What the embedding build step generates into the program: the web
// interface's asset table, the resolved capability grant and the two icons
// as raw pixels. Each is a constant of the build.

#include <cstddef>

#include <zorvik/shell/context.hpp>

#include "core/access.hpp"
#include "core/assets.hpp"

namespace zorvik::context {

// The compressed web build; every page request is answered from it.
shell::AssetTable const& asset_table();

// The grant resolved from context/capabilities/default.json.
shell::AccessGrant const& access_grant();

// The default window icon, 32 x 32, from icons/32x32.png.
shell::Image window_icon();
// The configured menu-bar icon, 128 x 128, from icons/icon.png.
shell::Image tray_icon();

struct EmbeddedSizes {
    std::size_t plain_bytes{0};
    std::size_t compressed_bytes{0};
};
// The web build's total size as built and as stored.
EmbeddedSizes embedded_sizes();

}
