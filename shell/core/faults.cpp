#include "app.hpp"

namespace zorvik::shell::core {

namespace {
std::mutex g_faults_mutex;
std::vector<std::string> g_faults;
}

void inject_fault(std::string spec)
{
    std::lock_guard lock(g_faults_mutex);
    g_faults.push_back(std::move(spec));
}

std::optional<Error> injected_fault(std::string_view operation, std::string_view argument)
{
    std::lock_guard lock(g_faults_mutex);
    for (auto const& spec : g_faults) {
        std::string_view view(spec);
        if (view == operation)
            return make_error(std::string(operation) + " failed: injected failure");
        auto const colon = view.find(':');
        if (colon != std::string_view::npos && view.substr(0, colon) == operation && view.substr(colon + 1) == argument)
            return make_error(std::string(operation) + " failed for " + std::string(argument) + ": injected failure");
    }
    return std::nullopt;
}

}
