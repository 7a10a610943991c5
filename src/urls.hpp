#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The text form of an absolute URL as the URL Standard serializes it for our
// purposes: surrounding blanks and controls trimmed, tabs and line breaks
// dropped, the bytes the Standard percent-encodes encoded, the scheme in lower
// case, host, path, query and fragment otherwise as given. Nothing for a text
// that is not an absolute URL.
std::optional<std::string> url_to_text(std::string_view text);

// Reads JSON text as an array of URL texts and gives their text forms.
// Nothing when the text is not JSON, not an array, or holds an element that
// is not a string or not an absolute URL.
std::optional<std::vector<std::string>> parse_url_list(std::string_view payload);

}
