# The system services of the desktop program (shell/gtk/services_libs.cmake
# builds the pieces they are made of, and their tests).
# The shell API's service operations on this backend, compiled into the
# backend itself (shell/gtk/CMakeLists.txt picks them up from this list).
set(ZORVIK_GTK_SERVICES_PROVIDE_API ON)
list(APPEND ZORVIK_GTK_SERVICE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_start.cpp)
# The page-side commands go through the shell core's service table; a build
# without one serves none of them.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../core/service.hpp)
  set(ZORVIK_GTK_SERVICE_TABLE ON CACHE INTERNAL "")
  list(APPEND ZORVIK_GTK_SERVICE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_commands.cpp)
else()
  set(ZORVIK_GTK_SERVICE_TABLE OFF CACHE INTERNAL "")
  list(APPEND ZORVIK_GTK_SERVICE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_commands_pending.cpp)
endif()
