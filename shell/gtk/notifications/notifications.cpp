// The shell's system notifications on Linux, through the desktop's
// notification service.

#include "notifications/notifications_libnotify.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

namespace zorvik::shell {

Status show_system_notification(AppHandle app, Notification const& notification)
{
    return gtk::show_system_notification(app->context.product_name, notification.title, notification.body);
}

}
