#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorvik::gtk {

// The arguments that are URLs of one of the schemes (compared without regard
// to case), in their order.
std::vector<std::string> scheme_urls(
    std::vector<std::string> const& arguments, std::vector<std::string> const& schemes);

// The URLs announced last that were kept, or nothing.
std::optional<std::vector<std::string>> current_scheme_urls();

}
