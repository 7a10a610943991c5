// What the headless backend lends the services' commands (window facts,
// delivery to one page), and the driver's {"fetch":PATH} line, which serves a
// page request from the embedded assets as a webview would receive it.

#include <sodium.h>

#include "../core/assets.hpp"
#include "../core/service.hpp"
#include "backend.hpp"

namespace zorvik::shell::headless {

namespace {

// Headless windows have no screen: sizes are their logical sizes at scale 1
// and positions are the origin.
WindowFacts facts_of(HeadlessWindow const& window)
{
    // visible, focused and minimized come from the window's own state, the rest from its
    // attributes. The outer size equals the inner size, since no frame is drawn around it.
    auto const& a = window.attributes;
    WindowFacts facts;
    facts.label = a.label;
    facts.title = a.title;
    facts.visible = window.visible;
    facts.focused = window.focused;
    facts.minimized = window.minimized;
    facts.maximized = a.maximized;
    facts.resizable = a.resizable;
    facts.decorated = a.decorated;
    facts.always_on_top = a.always_on_top;
    facts.closable = a.closable;
    facts.maximizable = a.maximizable;
    facts.minimizable = a.minimizable;
    facts.inner_size = {static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height)};
    facts.outer_size = facts.inner_size;
    return facts;
}

// Hex-encodes the SHA-256 digest of the bytes: the 32 digest bytes become 64 lowercase hex
// characters, plus the terminator that sodium_bin2hex writes.
std::string sha256_hex(std::vector<std::uint8_t> const& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}

// The hooks look windows up by label at each call, so a window closed after installation is
// reported as not found.
void install_service_hooks(App& app)
{
    ServiceHooks hooks;
    hooks.window_facts = [](AppHandle app, std::string_view label) -> Result<WindowFacts> {
        if (auto const* window = window_by_label(*app, label))
            return facts_of(*window);
        return make_error("window `" + std::string(label) + "` not found");
    };
    hooks.window_labels = [](AppHandle app) {
        std::vector<std::string> labels;
        for (auto const& window : app->backend->windows)
            labels.push_back(window.attributes.label);
        return labels;
    };
    // Unlike deliver_to_pages, this sends to a single labelled page, and the payload is written
    // exactly as given.
    hooks.deliver_to_page = [](AppHandle app, std::string_view label, Event const& event) -> Status {
        if (!window_by_label(*app, label))
            return make_error("window `" + std::string(label) + "` not found");
        std::string line = "{\"emit\":";
        append_json_string(line, event.name);
        line += ",\"payload\":" + event.payload + ",\"to\":[";
        append_json_string(line, label);
        write_line(line + "]}");
        return {};
    };
    hooks.open_url = [](AppHandle app, std::string const& url) { return open_with_system(app, url); };
    set_service_hooks(&app, std::move(hooks));
}

// Writes one {"fetched":{...}} line holding the path and either an error, or the key, MIME type,
// body size and SHA-256, so transcripts can compare a body without printing it.
void write_fetched(App& app, std::string const& path)
{
    std::string line = "{\"fetched\":{\"path\":";
    append_json_string(line, path);
    if (!app.context.assets) {
        write_line(line + ",\"error\":\"the context carries no assets\"}}");
        return;
    }
    auto served = serve_asset(*app.context.assets, path);
    if (!served) {
        line += ",\"error\":";
        append_json_string(line, served.error().message);
        write_line(line + "}}");
        return;
    }
    line += ",\"key\":";
    append_json_string(line, served->key);
    line += ",\"mime\":";
    append_json_string(line, served->mime_type);
    line += ",\"size\":" + std::to_string(served->body.size()) + ",\"sha256\":\"" + sha256_hex(served->body) + "\"}}";
    write_line(line);
}

}
