/*
 * Keeps a process-wide, mutex-guarded list of fault entries that operations consult through
 * injected_fault before doing their work.
 */
#include "app.hpp"

namespace zorvik::shell::core {

namespace {
std::mutex g_faults_mutex;
std::vector<std::string> g_faults;
}

void inject_fault(std::string entry)
{
    std::lock_guard lock(g_faults_mutex);
    g_faults.push_back(std::move(entry));
}

// Entries are tried in the order they were added, and the first match decides the message.
// "emit_to_all:my-event" fails only emits of "my-event".
std::optional<Error> injected_fault(std::string_view operation, std::string_view argument)
{
    std::lock_guard lock(g_faults_mutex);
    for (auto const& entry : g_faults) {
        std::string_view view(entry);
        if (view == operation)
            return make_error(std::string(operation) + " failed: injected failure");
        auto const colon = view.find(':');
        if (colon != std::string_view::npos && view.substr(0, colon) == operation && view.substr(colon + 1) == argument)
            return make_error(std::string(operation) + " failed for " + std::string(argument) + ": injected failure");
    }
    return std::nullopt;
}

}
