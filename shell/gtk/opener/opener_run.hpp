#pragma once

#include "services/services_types.hpp"

#include <chrono>
#include <string>
#include <string_view>

// The system opener: hands a text (a web address, a mail address, a file) to
// the desktop's default handler for it through `xdg-open`.
namespace zorvik::services {

// How long the opener's exit is waited for: long enough for its failures to
// be reported, short enough that a browser it runs in the foreground does not
// hold a worker thread.
inline constexpr std::chrono::milliseconds opener_patience{3000};

// Runs `program` (looked up on PATH) with `text` as its only argument, its
// standard streams on /dev/null, and waits up to `patience` for it to end.
// Exit status 0 is success; otherwise the failure names the program and its
// exit status (or the signal that ended it), or gives the system's text when
// it cannot be started. A program still running after `patience` counts as
// success and runs on; the main loop reaps it when it ends. Blocks for at
// most `patience`: call it from a worker thread.
Status run_opener(std::string_view program, std::string_view text, std::chrono::milliseconds patience = opener_patience);

inline Status open_with_xdg_open(std::string_view text) { return run_opener("xdg-open", text); }

}
