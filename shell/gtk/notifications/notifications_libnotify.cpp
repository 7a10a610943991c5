#include "notifications/notifications_libnotify.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace zorvik::gtk {

shell::Status show_system_notification(std::string const& app_name, std::string const& title, std::string const& body)
{
    // libnotify keeps process-wide state that notify_init sets up; it is not
    // safe to set up from two threads at once.
    static std::mutex setup;
    {
        std::lock_guard lock(setup);
        if (!notify_is_initted() && !notify_init(app_name.c_str()))
            return shell::make_error("the notification library could not be set up");
    }
    NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    gboolean shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown)
        return shell::Status::success();
    std::string text = error ? error->message : "the notification could not be shown";
    g_clear_error(&error);
    return shell::make_error(text);
}

}
