#pragma once

#include "services_types.hpp"

#include <string>
#include <string_view>

// The system opener: hands a text (a web address, a mail address, a file) to
// the desktop's default handler for it through `xdg-open`.
namespace zorvik::services {

// Runs `program` (looked up on PATH) with `text` as its only argument, its
// standard streams on /dev/null, and waits for it to end. Exit status 0 is
// success; otherwise the failure names the program and its exit status (or the
// signal that ended it), or gives the system's text when it cannot be started.
// Blocks: call it from a worker thread.
Status run_opener(std::string_view program, std::string_view text);

inline Status open_with_xdg_open(std::string_view text) { return run_opener("xdg-open", text); }

}
