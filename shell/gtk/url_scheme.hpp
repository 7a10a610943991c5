#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorvik::gtk {

// The arguments that are URLs of one of the schemes (compared without regard
// to case), in their order.
std::vector<std::string> scheme_urls(
    std::vector<std::string> const& arguments, std::vector<std::string> const& schemes);

// What the service keeps of URLs it announces: all but the sign-in callbacks,
// whose tokens have no business staying once delivered; nothing when no URL
// is left.
std::optional<std::vector<std::string>> urls_to_keep(std::vector<std::string> const& urls);

// The URLs announced last that were kept, or nothing.
std::optional<std::vector<std::string>> current_scheme_urls();

}
