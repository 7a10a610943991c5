// The services' own commands ("plugin:SERVICE|COMMAND"). Until the access
// check against the capability grant is in place, every such call is refused
// as the check would refuse a command the grant does not list.

#include "app.hpp"

namespace zorvik::shell::core {

void route_service_command(AppHandle, Invoke invoke)
{
    reply_invoke(invoke, error_text_reply("Command " + invoke.command + " not allowed by ACL"));
}

}
