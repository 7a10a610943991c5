#pragma once

// The application's fixed configuration and the builder of its application
// context. Every value is a constant of the build.

#include <zorvik/settings.hpp>
#include <zorvik/shell/context.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zorvik::config {

inline constexpr char PRODUCT_NAME[] = "Zorvik";
inline constexpr char VERSION[] = "0.9.1";
inline constexpr char IDENTIFIER[] = "com.zorvik.desktop";
inline constexpr char DESCRIPTION[] = "Zorvik - A beautiful task management app for Google Tasks";
inline constexpr char PACKAGE_NAME[] = "zorvik";
inline constexpr char URL_SCHEME[] = "zorvik";
inline constexpr char UPDATE_ENDPOINT_PATH[] = "/api/update/{{target}}/{{arch}}/{{current_version}}";
inline constexpr char FRONTEND_DIST[] = "../dist";
inline constexpr char DEV_URL[] = "http://localhost:5173/";
inline constexpr char TRAY_ICON_PATH[] = "icons/icon.png";

// A development build talks to the emulator at the origin given in this
// variable, so that each test run or trial can start its own emulator on a
// free port; a release build never reads it.
inline constexpr char EMULATOR_ORIGIN_VARIABLE[] = "ZORVIK_EMULATOR_ORIGIN";
inline constexpr bool DEVELOPMENT_BUILD = std::string_view(settings::PROFILE) == "development";

// The text as an emulator origin: exactly "http://127.0.0.1:" and a port from
// 1 to 65535 without leading zeros. Anything else, loopback under another name
// included, is nothing.
std::optional<std::string> emulator_origin_from(std::string_view text);

// The origin that a development build was started with (from the variable
// above; a value that is no emulator origin is reported on standard error
// once and left alone). Always nothing in a release build.
std::optional<std::string> const& run_time_emulator_origin();

// The web service's base URL for this run: the build's setting, with the
// origin of a plain-http setting (the emulator's) replaced by the run-time
// emulator origin when there is one.
std::string web_service_base_url();

// The one window the configuration lists: `main`.
shell::WindowAttributes configured_main_window();

// Builds the whole application context. Never fails.
shell::AppContext generate_context();

}
