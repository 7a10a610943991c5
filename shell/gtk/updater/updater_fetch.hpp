#pragma once

#include "services/services_types.hpp"
#include "updater/updater_release.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The update service's network half: asking the update endpoint, downloading
// a package, verifying it and putting it in place of the installed program.
// Every function blocks; the service runs them on worker threads.
namespace zorvik::services {

struct UpdaterConfig {
    std::string endpoint_template; // with {{target}}, {{arch}}, {{current_version}}
    std::string public_key; // base64 of a minisign public-key file
    std::string current_version;
    shell::UpdateTransport transport{shell::UpdateTransport::https};
    long timeout_seconds{30};
    // A download that stays under one byte a second for this long has
    // stalled and fails, so that no server holds the download forever.
    long stall_seconds{30};
    // Far above any real program file; a larger package fails unread.
    std::uint64_t package_limit{std::uint64_t{512} << 20};
};

// How restrict_request sets an option of a request (curl's CURLoption and
// value); each answers curl's CURLcode.
struct RequestOptions {
    std::function<int(int option, long value)> set_long;
    std::function<int(int option, char const* value)> set_text;
};

// Limits a request to the transport's protocols, and its redirects to https
// and to five. libcurl before 7.85 refuses the named forms
// (CURLOPT_PROTOCOLS_STR), so the bit masks of the older options say the same
// there. Fails when the library refuses both forms, or the redirect options:
// no request is made without the limits.
Status restrict_request(RequestOptions const& options, shell::UpdateTransport transport);

// Asks the endpoint whether a newer release exists. Fails with a text for an
// unreachable server, a refused status, an unreadable answer, or an endpoint
// or offered download address that the transport does not allow
// (check_update_address).
Result<std::optional<ReleaseDescription>> check_for_update(UpdaterConfig const& config);

// Called with the bytes received so far and the total (0 when unknown).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Downloads the release's package into `folder` and verifies its signature
// against the configured key, and that its trusted comment ties it to the
// release's version (check_signed_version). Answers the verified file; a
// package that fails verification, or a download that fails half-way, stalls
// or grows past the package limit, leaves no file behind. An address that the
// transport does not allow is not asked at all.
Result<std::filesystem::path> download_update(UpdaterConfig const& config, ReleaseDescription const& release,
    std::filesystem::path const& folder, DownloadProgress const& progress = {});

// Replaces `program` with the release's downloaded package: the package is
// verified again while it is copied next to the program, checked to be a
// program for this machine (check_program_file), given the mode of the
// program it replaces, flushed to disk, renamed over the program (so the old
// program stays whole until the new one is complete) and the folder flushed.
// The package file is consumed; one that fails the check is deleted and the
// program left as it was.
Status install_update(UpdaterConfig const& config, ReleaseDescription const& release,
    std::filesystem::path const& package, std::filesystem::path const& program);

// The private folder for downloads: $XDG_CACHE_HOME/zorvik/updates (0700).
Result<std::filesystem::path> update_download_folder();

}
