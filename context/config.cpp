#include <zorvik/context.hpp>

namespace zorvik::config {

namespace {

// A plain image of the given size, used until the icons are embedded from
// their PNG files.
shell::Image solid_image(std::uint32_t size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    shell::Image image;
    image.width = size;
    image.height = size;
    image.rgba.reserve(static_cast<std::size_t>(size) * size * 4);
    for (std::uint32_t i = 0; i < size * size; ++i) {
        image.rgba.push_back(r);
        image.rgba.push_back(g);
        image.rgba.push_back(b);
        image.rgba.push_back(255);
    }
    return image;
}

}

shell::WindowAttributes configured_main_window()
{
    shell::WindowAttributes window;
    window.label = "main";
    window.route = "index.html";
    window.title = PRODUCT_NAME;
    window.width = 1200;
    window.height = 800;
    window.min_width = 900;
    window.min_height = 600;
    window.centered = true;
    return window;
}

shell::AppContext generate_context()
{
    shell::AppContext context;
    context.product_name = PRODUCT_NAME;
    context.version = VERSION;
    context.identifier = IDENTIFIER;
    context.package.name = PRODUCT_NAME;
    context.package.version = shell::SemanticVersion{0, 9, 1};
    context.package.authors = {settings::AUTHOR};
    context.package.description = DESCRIPTION;
    context.package.crate_name = PACKAGE_NAME;

    context.windows = {configured_main_window()};

    shell::ConfiguredTrayIcon tray;
    tray.icon_path = TRAY_ICON_PATH;
    tray.icon = solid_image(128, 0, 0, 0);
    tray.icon_as_template = true;
    tray.menu_on_left_click = true;
    context.tray_icon = tray;
    context.default_window_icon = solid_image(32, 0x00, 0x7a, 0xff);

    context.updater.endpoints = {std::string(settings::WEB_SERVICE_BASE_URL) + UPDATE_ENDPOINT_PATH};
    context.updater.public_key = settings::UPDATER_PUBLIC_KEY;
    context.deep_link_schemes = {URL_SCHEME};
    context.frontend_dist = FRONTEND_DIST;
    context.dev_url = DEV_URL;
    return context;
}

}
