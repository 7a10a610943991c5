#pragma once

// What the fuzz targets share: a headless application built once per
// process, with the windows that start-up would have made, and checks that
// stop the run with a message libFuzzer reports as a crash.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zorvik/shell/json.hpp>

#include "../shell/headless/backend.hpp"
#include "records.hpp"

namespace zorvik::fuzz {

// Ends the run as a crash (abort) with the message when the condition fails.
void require(bool condition, std::string_view message, std::string_view detail = {});

// The compact text of a parsed JSON text; for comparing records whose map
// order may differ.
shell::Json parsed_or_die(std::string const& text, std::string_view what);

struct Emitted {
    std::string name;
    std::string payload;
};

struct Harness {
    shell::AppHandle app{nullptr};
    std::vector<shell::HeadlessWindow> initial_windows{};
    // Every event the shell delivered to the pages since the last reset.
    std::vector<Emitted> emitted{};
};

// The application of this process: the services, the handlers and a managed
// AppState as run() installs them, the windows `main` and `tray`, and the
// shell's page delivery recorded into Harness::emitted. What the headless
// backend would write on standard output goes to an unlinked file that
// reset() empties.
Harness& harness();

// Back to the start: fresh records, the start-up windows, no page listener
// or resource, nothing emitted.
void reset(Harness& h);

std::shared_ptr<AppState> state_of(Harness const& h);

// The three records, the windows and the pages' event listeners, in a form
// that compares equal exactly when nothing changed.
struct Snapshot {
    shell::Json cache;
    std::string preferences;
    std::string auth;
    std::string windows;
    std::string listeners;
    friend bool operator==(Snapshot const&, Snapshot const&) = default;
};
Snapshot snapshot(Harness const& h);

// Bytes the backend has written since the last reset: each system service
// (opener, notifications, launch at login) writes a line when asked.
long service_output_size();

}
