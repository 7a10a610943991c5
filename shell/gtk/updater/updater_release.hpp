#pragma once

#include "services/services_types.hpp"

#include <zorvik/shell/context.hpp>

#include <optional>
#include <string>
#include <string_view>

// The update server's release description and the pieces of the update check
// that do not need the network: filling the endpoint template and deciding
// whether the offered version is newer than the running one.
namespace zorvik::services {

// What the update endpoint answers with status 200 (status 204 means that no
// update is offered):
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "url": "https://.../zorvik-1.2.0", "signature": "<base64 of the .minisig file>"}
// `notes` and `pub_date` may be absent.
struct ReleaseDescription {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// The operating system and processor names put into the endpoint template.
std::string_view update_target();
std::string_view update_arch();

// Replaces every "{{target}}", "{{arch}}" and "{{current_version}}".
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
    std::string_view current_version);

// Compares two semantic versions ("1.2.3", "1.2.3-beta.1", "1.2.3+build");
// answers <0, 0 or >0, or fails when either text is not such a version.
Result<int> compare_semver(std::string_view a, std::string_view b);

// Whether the update service may fetch `url` under `transport`: an https
// address, or where the transport allows it plain http to 127.0.0.1 (with or
// without a port). Fails with a text that says so, naming the address as
// `what` ("the update endpoint", "the update's download address").
Status check_update_address(std::string_view url, shell::UpdateTransport transport, std::string_view what);

// Reads the endpoint's answer. No update (nothing) for status 204 or for a
// version that is not newer than `current_version`; a failure for any other
// status, a body that is not a release description, or a download address
// that is not http or https.
Result<std::optional<ReleaseDescription>> read_release_answer(
    long status, std::string_view body, std::string_view current_version);

}
