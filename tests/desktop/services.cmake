# Tests of the desktop program's system services. The ones here need no
# display; the desktop tests that start the program under Xvfb follow below.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVIK_GLIB_TEST REQUIRED IMPORTED_TARGET glib-2.0)

add_executable(services_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/services_minisign_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_release_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_autostart_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_opener_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_updater_test.cpp)
target_compile_definitions(services_unit_tests PRIVATE
  ZORVIK_SETTINGS_FILE="${CMAKE_CURRENT_LIST_DIR}/../../context/settings.json")
target_link_libraries(services_unit_tests PRIVATE zorvik_gtk_services_pure PkgConfig::ZORVIK_GLIB_TEST GTest::gtest_main)
gtest_discover_tests(services_unit_tests DISCOVERY_MODE PRE_TEST)

# The tests below run GTK, the X server and the program itself: they check
# how the services meet the desktop, not memory safety, and GTK's own
# allocations at exit would drown a leak check. The sanitizer build runs the
# tests above, which cover what reads outside input.
if(ZORVIK_SANITIZE)
  return()
endif()

# Global key grabs need an X server: the test runs on a private one.
add_executable(services_shortcuts_test ${CMAKE_CURRENT_LIST_DIR}/services_shortcuts_test.cpp)
target_link_libraries(services_shortcuts_test PRIVATE zorvik_gtk_services_x11 GTest::gtest_main)
add_test(NAME services_shortcuts
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh -- $<TARGET_FILE:services_shortcuts_test>)

add_executable(services_tray_test ${CMAKE_CURRENT_LIST_DIR}/services_tray_test.cpp)
target_link_libraries(services_tray_test PRIVATE zorvik_gtk_services_x11 GTest::gtest_main)
add_test(NAME services_tray
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --tray -- $<TARGET_FILE:services_tray_test>)

add_executable(services_notifications_test ${CMAKE_CURRENT_LIST_DIR}/services_notifications_test.cpp)
target_link_libraries(services_notifications_test PRIVATE zorvik_gtk_services_x11 GTest::gtest_main)
add_test(NAME services_notifications_delivered
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --notifications --
    $<TARGET_FILE:services_notifications_test> --gtest_filter=*Delivered*)
add_test(NAME services_notifications_without_service
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --bare-bus --
    $<TARGET_FILE:services_notifications_test> --gtest_filter=*WithoutAService*)

# The desktop program itself under a private X server, a tray host and a
# notification daemon, driven with xdotool and WebDriver (WebKitWebDriver).
if(TARGET zorvik)
  pkg_check_modules(ZORVIK_X11_TEST REQUIRED IMPORTED_TARGET x11)
  add_executable(services_grab_key ${CMAKE_CURRENT_LIST_DIR}/services_grab_key.cpp)
  target_link_libraries(services_grab_key PRIVATE PkgConfig::ZORVIK_X11_TEST)
  set(zorvik_desktop_env
    ZORVIK_BINARY=$<TARGET_FILE:zorvik>
    ZORVIK_GRAB_KEY=$<TARGET_FILE:services_grab_key>
    ZORVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR})
  add_test(NAME services_desktop
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --tray --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/services_desktop.test.mjs)
  set(zorvik_desktop_tests services_desktop)
  # The icons as StatusNotifierItems: a stand-in watcher and host beside
  # trayer, and XFCE's panel as a real host (beside openbox, which keeps
  # windows off the panel it reserves room for).
  add_test(NAME services_status_notifier
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --tray --
      node --test --test-name-pattern=stand-ins ${CMAKE_CURRENT_LIST_DIR}/status_notifier.test.mjs)
  add_test(NAME services_status_notifier_panel
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --panel --window-manager --
      node --test --test-name-pattern=XFCE ${CMAKE_CURRENT_LIST_DIR}/status_notifier.test.mjs)
  list(APPEND zorvik_desktop_tests services_status_notifier services_status_notifier_panel)
  # Under a real window manager (openbox), which a minimised window needs.
  add_test(NAME services_window_manager
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --tray --window-manager --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/window_manager.test.mjs)
  list(APPEND zorvik_desktop_tests services_window_manager)
  add_test(NAME services_pop_ups
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/pop_ups.test.mjs)
  list(APPEND zorvik_desktop_tests services_pop_ups)
  # What pages reach goes through the shell core's service table.
  add_test(NAME services_pages
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --tray --notifications --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/services_pages.test.mjs)
  add_test(NAME services_pages_without_notifications
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --bare-bus --
      env ZORVIK_NO_NOTIFICATION_SERVICE=1 node --test --test-name-pattern=without-notification-service
      ${CMAKE_CURRENT_LIST_DIR}/services_pages.test.mjs)
  list(APPEND zorvik_desktop_tests services_pages services_pages_without_notifications)
  # The shortcuts through a stand-in GlobalShortcuts portal, on a bus that
  # starts no services (a real portal installed here must not answer), and
  # the shortcuts' actions from the command line.
  add_test(NAME services_shortcuts_portal
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --bare-bus --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/shortcuts_portal.test.mjs)
  add_test(NAME services_launch_actions
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/services_with_display.sh --
      node --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/launch_actions.test.mjs)
  list(APPEND zorvik_desktop_tests services_shortcuts_portal services_launch_actions)
  # They start the whole program several times; alone they do not slow the
  # other desktop tests past their time limits.
  set_tests_properties(${zorvik_desktop_tests} PROPERTIES ENVIRONMENT "${zorvik_desktop_env}" TIMEOUT 600 RUN_SERIAL ON)
endif()
