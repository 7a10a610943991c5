#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The text form of an absolute URL: the scheme in lower case, everything
// after it as given. Nothing for a text that is not an absolute URL.
std::optional<std::string> url_to_text(std::string_view text);

// Reads JSON text as an array of URL texts and gives their text forms.
// Nothing when the text is not JSON, not an array, or holds an element that
// is not a string or not an absolute URL.
std::optional<std::vector<std::string>> parse_url_list(std::string_view payload);

}
