// Stands in for service_commands.cpp in a build whose shell core has no
// service table yet: the page-side commands of the system services are then
// refused by the access check like every other service command.

#include "services_start.hpp"

namespace zorvik::gtk {

void start_service_commands(shell::AppHandle) { }

}
