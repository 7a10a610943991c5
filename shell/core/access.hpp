#pragma once

// The access check: which service commands ("plugin:SERVICE|COMMAND") a page
// may call. The grant is resolved at build time from the capability file in
// context/ and cannot change while the process runs. The application's own
// commands are not in it and are never checked.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <zorvik/shell/result.hpp>

namespace zorvik::shell {

// Where a page came from: the program's own embedded pages are local; a page
// loaded from any other address is remote and may call no service command.
enum class PageOrigin { local, remote };

struct GrantEntry {
    PageOrigin origin{PageOrigin::local};
    // Labels matched exactly (no wildcards).
    std::span<std::string_view const> windows{};
    std::span<std::string_view const> webviews{};
};

struct GrantedCommand {
    // "plugin:window|title"
    std::string_view key{};
    std::span<GrantEntry const> entries{};
};

// One entry of a scope: the field it constrains ("url", "path") and a
// pattern in which "*" matches any run of characters.
struct ScopeEntry {
    std::string_view field{};
    std::string_view pattern{};
};

struct ServiceScope {
    std::string_view service{};
    std::span<ScopeEntry const> allow{};
    std::span<ScopeEntry const> deny{};
};

struct AccessGrant {
    // Sorted by key in byte order.
    std::span<GrantedCommand const> allowed{};
    std::span<std::string_view const> denied{};
    // Sorted by service name.
    std::span<ServiceScope const> global_scopes{};
};

// The calling page: its window's label and its origin.
struct Caller {
    std::string_view window_label{};
    PageOrigin origin{PageOrigin::local};
};

struct ServiceCommandName {
    std::string_view service{};
    std::string_view command{};
};

// Where a page's address comes from, given the program's own origin
// ("zorvik-app://localhost"): local only for that origin itself followed by
// nothing, a path, a query or a fragment. A longer host
// ("zorvik-app://localhost.evil"), a port or user information make it remote.
PageOrigin page_origin_of(std::string_view address, std::string_view local_origin);

// True for names of the form "plugin:…", which go to the services.
bool is_service_command(std::string_view name);

// "plugin:window|title" -> {"window", "title"}; nothing when the name is not
// of the form "plugin:" + non-empty service + "|" + non-empty command.
std::optional<ServiceCommandName> parse_service_command(std::string_view name);

// The text of every refusal: "Command <name> not allowed by ACL".
std::string access_error_text(std::string_view name);

// Checks one call. Fails with access_error_text(name) when the name is not a
// well-formed service command, is denied, is not granted, or no entry admits
// the caller's origin and window label.
Status check_access(AccessGrant const& grant, std::string_view name, Caller const& caller);

// The global scope of a service, or nullptr when it has none.
ServiceScope const* global_scope(AccessGrant const& grant, std::string_view service);

// Whether the value matches the pattern, where "*" matches any run of
// characters (also none) and every other character only itself.
bool scope_pattern_matches(std::string_view pattern, std::string_view value);

// Whether a scope lets the value of the field through: no deny entry of the
// field matches and at least one allow entry does. A missing scope allows
// nothing.
bool scope_allows(ServiceScope const* scope, std::string_view field, std::string_view value);

}
