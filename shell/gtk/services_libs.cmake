# The system services of the desktop program. The pieces that need neither GTK
# nor a display live in their own library, so that their tests run anywhere.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVIK_SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(nlohmann_json REQUIRED)
# libcurl is opened at run time, on the first update check
# (updater/updater_fetch.cpp); the build takes only its header, and the
# program does not link it.
pkg_check_modules(ZORVIK_CURL REQUIRED libcurl)
pkg_check_modules(ZORVIK_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

add_library(zorvik_gtk_services_pure STATIC
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater_minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater_fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart/autostart_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener/opener_run.cpp)
target_include_directories(zorvik_gtk_services_pure PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(zorvik_gtk_services_pure PRIVATE ${ZORVIK_CURL_INCLUDE_DIRS})
target_link_libraries(zorvik_gtk_services_pure PUBLIC zorvik_shell_api PkgConfig::ZORVIK_SODIUM PkgConfig::ZORVIK_GLIB nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})

# The pieces that talk to the X server and GTK directly but need nothing else
# of the backend.
pkg_check_modules(ZORVIK_SERVICES_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 x11 libnotify)
add_library(zorvik_gtk_services_x11 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/shortcuts_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/shortcuts_portal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray/tray_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray/status_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray/dbus_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications/notifications_libnotify.cpp)
target_include_directories(zorvik_gtk_services_x11 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zorvik_gtk_services_x11 PUBLIC zorvik_shell_api PkgConfig::ZORVIK_SERVICES_GTK)

add_library(zorvik_gtk_services_libs INTERFACE)
target_link_libraries(zorvik_gtk_services_libs INTERFACE zorvik_gtk_services_pure zorvik_gtk_services_x11)
