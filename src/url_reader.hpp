#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// A URL of a scheme that the URL Standard does not single out (ours,
// "mailto:", any scheme but http, https, ws, wss, ftp and file), read as the
// Standard's basic URL parser reads it without a base. Every part is kept as
// the Standard keeps it: percent-encoded where it encodes, the host as given
// (an opaque host keeps its case) or an IPv6 address in its shortest form.
struct UrlParts {
    std::string scheme{}; // lower case, without the colon
    std::string username{};
    std::string password{};
    std::optional<std::string> host{}; // nothing for a URL without "//"
    std::optional<std::uint16_t> port{};
    // An opaque path ("mailto:a@b") is one text; any other path is its
    // segments, each after a "/".
    bool opaque_path{false};
    std::vector<std::string> path{};
    std::optional<std::string> query{};
    std::optional<std::string> fragment{};
};

// Whether the scheme (lower case) is one whose URLs the Standard reads by
// rules of their own (hosts as domains, default ports, "\" as "/").
bool is_special_scheme(std::string_view scheme);

// The input as the Standard's parser first takes it: leading and trailing C0
// controls and spaces removed, and every tab and line break.
std::string url_input_cleaned(std::string_view text);

// Reads the text. Nothing where the Standard's parser fails: no scheme,
// user information without a host ("zorvik://a@/"), a port that is not a
// number up to 65535 ("zorvik://oauth:x/"), a host with a code point that no
// host may hold ("zorvik://o auth/"), an IPv6 address that does not read,
// or a special scheme (which this reader leaves alone).
std::optional<UrlParts> read_url(std::string_view text);

// The Standard's serialization of the URL.
std::string serialize_url(UrlParts const& url);

// The path as the Standard's pathname getter gives it.
std::string url_pathname(UrlParts const& url);

}
