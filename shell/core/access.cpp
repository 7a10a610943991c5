/*
 * Decides whether a page may call a service command. A name must have the "plugin:SERVICE|COMMAND"
 * form, must be absent from the denied list, must be found in the sorted allowed list, and must
 * have an entry that admits the caller's origin and window label. Scopes are checked on their own:
 * global_scope finds a service's scope, and scope_allows runs its deny and allow patterns through
 * a glob matcher. Everything is read from the AccessGrant passed in, and nothing is kept between
 * calls.
 */
#include "access.hpp"

#include <algorithm>

namespace zorvik::shell {

namespace {
constexpr std::string_view k_prefix = "plugin:";
}

PageOrigin page_origin_of(std::string_view address, std::string_view local_origin)
{
    if (local_origin.empty() || !address.starts_with(local_origin))
        return PageOrigin::remote;
    auto const rest = address.substr(local_origin.size());
    bool const ends_origin = rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
    return ends_origin ? PageOrigin::local : PageOrigin::remote;
}

bool is_service_command(std::string_view name) { return name.starts_with(k_prefix); }

std::optional<ServiceCommandName> parse_service_command(std::string_view name)
{
    if (!is_service_command(name))
        return std::nullopt;
    std::string_view rest = name.substr(k_prefix.size());
    auto bar = rest.find('|');
    // Refuses an empty service ("plugin:|x", bar 0) and an empty command ("plugin:a|"). Since the
    // first bar is taken, any later '|' stays in the command.
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size())
        return std::nullopt;
    return ServiceCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string access_error_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

namespace {

bool contains(std::span<std::string_view const> labels, std::string_view label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

GrantedCommand const* find_granted(AccessGrant const& grant, std::string_view key)
{
    // lower_bound needs grant.allowed sorted by key in byte order, or a granted key may be missed.
    auto found = std::lower_bound(grant.allowed.begin(), grant.allowed.end(), key,
        [](GrantedCommand const& command, std::string_view k) { return command.key < k; });
    if (found == grant.allowed.end() || found->key != key)
        return nullptr;
    return &*found;
}

}

Status check_access(AccessGrant const& grant, std::string_view name, Caller const& caller)
{
    // Denial is checked before the grant, so a name in both lists is refused.
    if (!parse_service_command(name) || contains(grant.denied, name))
        return make_error(access_error_text(name));
    GrantedCommand const* granted = find_granted(grant, name);
    if (!granted)
        return make_error(access_error_text(name));
    for (GrantEntry const& entry : granted->entries) {
        // Origin and label must both match exactly, and the first entry that admits the caller is
        // enough.
        if (entry.origin == caller.origin && contains(entry.windows, caller.window_label))
            return Status::success();
    }
    return make_error(access_error_text(name));
}

ServiceScope const* global_scope(AccessGrant const& grant, std::string_view service)
{
    for (ServiceScope const& scope : grant.global_scopes) {
        if (scope.service == service)
            return &scope;
    }
    return nullptr;
}

bool scope_pattern_matches(std::string_view pattern, std::string_view value)
{
    // Greedy glob with one backtrack point: the last "*" seen.
    std::size_t p = 0, v = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (v < value.size()) {
        // For "a*c" against "abc", the star records resume=1. 'c' fails on 'b', so it backtracks
        // to p=2, v=2, then 'c' matches.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = v;
        } else if (p < pattern.size() && pattern[p] == value[v]) {
            ++p;
            ++v;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            v = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool scope_allows(ServiceScope const* scope, std::string_view field, std::string_view value)
{
    if (!scope)
        return false;
    auto matches
        = [&](ScopeEntry const& entry) { return entry.field == field && scope_pattern_matches(entry.pattern, value); };
    // Deny wins over allow, and entries for other fields are ignored.
    if (std::any_of(scope->deny.begin(), scope->deny.end(), matches))
        return false;
    return std::any_of(scope->allow.begin(), scope->allow.end(), matches);
}

}
