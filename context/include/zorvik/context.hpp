#pragma once

// The application's fixed configuration and the builder of its application
// context. Every value is a constant of the build.

#include <zorvik/settings.hpp>
#include <zorvik/shell/context.hpp>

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

// The one window the configuration lists: `main`.
shell::WindowAttributes configured_main_window();

// Builds the whole application context. Never fails.
shell::AppContext generate_context();

}
