#pragma once

// The application context: everything the shell must know about the
// application before the first window opens. It is generated at build time
// (context/), built once by the application on its context thread and moved
// into build_app. Nothing in it changes while the process runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::shell {

// Raw pixels, 8-bit RGBA, rows top to bottom, no padding.
struct Image {
    std::uint32_t width{0};
    std::uint32_t height{0};
    std::vector<std::uint8_t> rgba{};
};

// Every attribute a window can be built with. The defaults are the window
// builder's own and are the same for every window; the application changes
// only what its window table names. Sizes are inner sizes in logical points.
struct WindowAttributes {
    std::string label{};
    // The route the page loads: "index.html" or "/#/<label>".
    std::string route{"index.html"};
    std::string title{};
    double width{800};
    double height{600};
    std::optional<double> min_width{};
    std::optional<double> min_height{};
    bool resizable{true};
    bool decorated{true};
    bool visible{true};
    bool focused{true};
    bool focusable{true};
    bool always_on_top{false};
    bool always_on_bottom{false};
    bool centered{false};
    bool minimizable{true};
    bool maximizable{true};
    bool closable{true};
    bool maximized{false};
    bool transparent{false};
    // The page does not load with the window but waits until
    // load_waiting_pages, the window's first show, or a few seconds, whichever
    // comes first: a hidden window's page then keeps out of the way of the
    // pages that start with it (they share one web process).
    bool page_waits{false};
};

// The menu-bar icon that the configuration describes; the shell creates it
// while building the application, with no menu and no handler.
struct ConfiguredTrayIcon {
    std::string icon_path{};
    Image icon{};
    bool icon_as_template{true};
    bool menu_on_left_click{true};
};

struct SemanticVersion {
    std::uint64_t major{0};
    std::uint64_t minor{0};
    std::uint64_t patch{0};
};

struct PackageInfo {
    std::string name{};
    SemanticVersion version{};
    std::vector<std::string> authors{};
    std::string description{};
    std::string crate_name{};
};

// Which addresses the update service asks and downloads from. Redirects are
// followed to https addresses only.
enum class UpdateTransport {
    // https only: a release build.
    https,
    // https, and plain http to 127.0.0.1, where a development build's
    // emulator answers.
    https_or_loopback_http,
};

struct UpdaterConfig {
    // Templates with the placeholders {{target}}, {{arch}} and {{current_version}}.
    std::vector<std::string> endpoints{};
    // Base64 of a minisign public-key file (comment line and key line).
    std::string public_key{};
    UpdateTransport transport{UpdateTransport::https};
};

// Written by the embedding build step (shell/core/assets*, shell/core/access*):
// the compressed web files and the resolved capability grant. The shell API
// only carries them from the context to the backend.
struct AssetTable;
struct AccessGrant;

struct AppContext {
    std::string product_name{};
    std::string version{};
    std::string identifier{};
    PackageInfo package{};

    // The windows the shell creates when the event loop is ready, in order.
    std::vector<WindowAttributes> windows{};
    std::optional<ConfiguredTrayIcon> tray_icon{};
    Image default_window_icon{};

    UpdaterConfig updater{};
    // Schemes the URL-scheme service receives URLs for (desktop list).
    std::vector<std::string> deep_link_schemes{};

    std::string frontend_dist{};
    std::string dev_url{};
    // Scripts of the application that every page runs at document start,
    // after the shell's own script interface.
    std::vector<std::string> page_scripts{};

    std::shared_ptr<AssetTable const> assets{};
    std::shared_ptr<AccessGrant const> grant{};
};

}
