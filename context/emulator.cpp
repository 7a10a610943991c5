/*
 * Works out the emulator origin set at run time and the web service base URL that follows from it.
 * In a development build, run_time_emulator_origin reads the environment variable once and keeps
 * it only when emulator_origin_from accepts it as loopback http with a port. The result is cached
 * for the process. web_service_base_url then puts that origin in place of the setting's origin and
 * keeps the setting's path.
 */
#include <zorvik/context.hpp>

#include <cstdio>
#include <cstdlib>

namespace zorvik::config {

namespace {

constexpr std::string_view k_loopback_prefix = "http://127.0.0.1:";

// "scheme://host[:port]" of an absolute URL, which the settings all are.
std::string_view origin_of(std::string_view url)
{
    auto const authority = url.find("://");
    if (authority == std::string_view::npos)
        return url;
    auto const path = url.find('/', authority + 3);
    return url.substr(0, path);
}

}

std::optional<std::string> emulator_origin_from(std::string_view text)
{
    if (!text.starts_with(k_loopback_prefix))
        return std::nullopt;
    auto const port = text.substr(k_loopback_prefix.size());
    // A leading zero or more than five digits is rejected, so "08080" fails and the value cannot
    // overflow before the range check.
    if (port.empty() || port.size() > 5 || port.front() == '0')
        return std::nullopt;
    unsigned value = 0;
    for (char const c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> const& run_time_emulator_origin()
{
    // Runs once, on the first call; a later change to the environment has no effect.
    static std::optional<std::string> const origin = []() -> std::optional<std::string> {
        if constexpr (!DEVELOPMENT_BUILD) {
            return std::nullopt;
        } else {
            char const* text = std::getenv(EMULATOR_ORIGIN_VARIABLE);
            if (!text || !*text)
                return std::nullopt;
            auto origin = emulator_origin_from(text);
            // A rejected value yields nullopt, so the configured base URL stays in use.
            if (!origin)
                std::fprintf(stderr, "%s is not http://127.0.0.1:<port>; using the emulator at %.*s\n",
                    EMULATOR_ORIGIN_VARIABLE, static_cast<int>(origin_of(settings::WEB_SERVICE_BASE_URL).size()),
                    origin_of(settings::WEB_SERVICE_BASE_URL).data());
            return origin;
        }
    }();
    return origin;
}

std::string web_service_base_url()
{
    std::string_view const setting = settings::WEB_SERVICE_BASE_URL;
    auto const& origin = run_time_emulator_origin();
    // Only the emulator's own addresses move, as on the page.
    if (!origin || !setting.starts_with("http://"))
        return std::string(setting);
    return *origin + std::string(setting.substr(origin_of(setting).size()));
}

}
