#pragma once

#include <zorvik/shell/result.hpp>

#include <string>

// System notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), by libnotify.
namespace zorvik::gtk {

// Posts a notification with a title and a body and nothing else set. Fails
// with the service's own error text, for instance when no notification
// service runs. Blocks on the session bus: call it from a worker thread.
shell::Status show_system_notification(std::string const& app_name, std::string const& title, std::string const& body);

}
