#pragma once

// The system services report failures as the shell's Result and Status; their
// helpers use the names unqualified.

#include <zorvik/shell/result.hpp>

namespace zorvik::services {
using shell::Error;
using shell::make_error;
using shell::Result;
using shell::Status;
}
