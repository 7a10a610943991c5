// Starts the system services when the application is built.

#include "services_start.hpp"
#include "gtk_backend.hpp"

namespace zorvik::gtk {

void start_services(shell::AppHandle app)
{
    start_configured_tray(app);
    start_url_scheme(app);
    start_service_commands(app);
}

}
