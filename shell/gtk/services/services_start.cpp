// Starts the system services when the application is built.

#include "services/services_start.hpp"
#include "autostart/autostart_entry.hpp"
#include "gtk_backend.hpp"

namespace zorvik::gtk {

void start_services(shell::AppHandle app)
{
    // The program's own path is noted now, while it still names this file:
    // an installed update later renames a new file over it.
    (void)services::current_program();
    start_configured_tray(app);
    start_url_scheme(app);
    start_service_commands(app);
}

}
