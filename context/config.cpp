#include <zorvik/context.hpp>
#include <zorvik/embedded.hpp>

namespace zorvik::config {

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
    tray.icon = zorvik::context::tray_icon();
    tray.icon_as_template = true;
    tray.menu_on_left_click = true;
    context.tray_icon = tray;
    context.default_window_icon = zorvik::context::window_icon();

    context.updater.endpoints = {web_service_base_url() + UPDATE_ENDPOINT_PATH};
    context.updater.public_key = settings::UPDATER_PUBLIC_KEY;
    // Anyone on the network can answer plain http; only the development
    // build's emulator on loopback speaks nothing else.
    context.updater.transport
        = DEVELOPMENT_BUILD ? shell::UpdateTransport::https_or_loopback_http : shell::UpdateTransport::https;
    context.deep_link_schemes = {URL_SCHEME};
    context.frontend_dist = FRONTEND_DIST;
    context.dev_url = DEV_URL;
    // The page's settings are fixed when it is built; a development page
    // takes the run-time emulator origin from this global instead. The origin
    // is checked to be loopback with a numeric port, so it is safe to quote.
    if (auto const& origin = run_time_emulator_origin())
        context.page_scripts.push_back("Object.defineProperty(window, '__ZORVIK_EMULATOR_ORIGIN__', { value: '"
            + *origin + "', enumerable: false, writable: false, configurable: false });");
    // The table and the grant are constants of the program; the context only
    // points at them.
    context.assets
        = std::shared_ptr<shell::AssetTable const>(&zorvik::context::asset_table(), [](shell::AssetTable const*) {});
    context.grant
        = std::shared_ptr<shell::AccessGrant const>(&zorvik::context::access_grant(), [](shell::AccessGrant const*) {});
    return context;
}

}
