// Resolves the capability file into the grant table the access check reads:
// every allowed command key with its one entry (origin, windows, webviews),
// the denied keys and the services' global scopes, all sorted for lookups.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "embed.hpp"

namespace zorvik::embed {

namespace {

using Json = nlohmann::json;

bool is_name(std::string const& text)
{
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(),
        [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '_' || c == '-'; });
}

// Window and webview labels: what the shell accepts as a label.
bool is_label(std::string const& text)
{
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(),
        [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'; });
}

std::string read_labels(Json const& capability, char const* field, std::vector<std::string>& out)
{
    if (!capability.contains(field))
        return "";
    Json const& list = capability.at(field);
    if (!list.is_array())
        return std::string("\"") + field + "\" must be a list of labels";
    for (auto const& item : list) {
        if (!item.is_string() || !is_label(item.get<std::string>()))
            return std::string("\"") + field + "\" holds an invalid label " + item.dump();
        if (std::find(out.begin(), out.end(), item.get<std::string>()) != out.end())
            return std::string("\"") + field + "\" names " + item.dump() + " twice";
        out.push_back(item.get<std::string>());
    }
    return "";
}

struct ScopeEntry {
    std::string field;
    std::string pattern;
};

std::string read_scope_list(
    Json const& scope, char const* which, std::string const& service, std::vector<ScopeEntry>& out)
{
    if (!scope.contains(which))
        return "";
    Json const& list = scope.at(which);
    if (!list.is_array())
        return "scope of " + service + ": \"" + which + "\" must be a list";
    for (auto const& item : list) {
        if (!item.is_object() || item.size() != 1 || !item.begin().value().is_string())
            return "scope of " + service + ": each entry is an object with one text field, got " + item.dump();
        out.push_back({item.begin().key(), item.begin().value().get<std::string>()});
    }
    return "";
}

std::string labels_array(std::string const& name, std::vector<std::string> const& labels)
{
    std::string out = "constexpr std::string_view " + name + "[] = {";
    for (auto const& label : labels)
        out += string_literal(label) + ", ";
    if (labels.empty())
        out += "\"\"";
    return out + "};\n";
}

std::string span_of(std::string const& name, std::size_t count)
{
    return count == 0 ? "{}" : "std::span(" + name + ", " + std::to_string(count) + ")";
}

}

Outcome embed_grant(std::string const& capability_file, std::string const& out_file)
{
    std::ifstream in(capability_file);
    if (!in)
        return {{}, "cannot read " + capability_file};
    Json capability = Json::parse(in, nullptr, false);
    if (capability.is_discarded() || !capability.is_object())
        return {{}, capability_file + " is not a JSON object"};

    if (!capability.contains("local") || !capability.at("local").is_boolean())
        return {{}, "\"local\" must say whether the capability is for the program's own pages"};
    bool local = capability.at("local").get<bool>();

    std::vector<std::string> windows, webviews;
    if (auto error = read_labels(capability, "windows", windows); !error.empty())
        return {{}, error};
    if (auto error = read_labels(capability, "webviews", webviews); !error.empty())
        return {{}, error};
    if (windows.empty() && webviews.empty())
        return {{}, "the capability names no window and no webview, so it would grant nothing"};

    std::set<std::string> keys;
    std::set<std::string> services;
    if (!capability.contains("allow") || !capability.at("allow").is_object())
        return {{}, "\"allow\" must map each service to its commands"};
    for (auto const& [service, commands] : capability.at("allow").items()) {
        if (!is_name(service) || !commands.is_array())
            return {{}, "\"allow\": " + service + " must be a service name with a list of commands"};
        for (auto const& command : commands) {
            if (!command.is_string() || !is_name(command.get<std::string>()))
                return {{}, "\"allow\": " + service + " holds an invalid command " + command.dump()};
            std::string key = "plugin:" + service + "|" + command.get<std::string>();
            if (!keys.insert(key).second)
                return {{}, "\"allow\" names " + key + " twice"};
        }
        services.insert(service);
    }

    std::set<std::string> denied;
    if (capability.contains("deny")) {
        Json const& deny = capability.at("deny");
        if (!deny.is_array())
            return {{}, "\"deny\" must be a list of command keys"};
        for (auto const& key : deny) {
            if (!key.is_string() || !key.get<std::string>().starts_with("plugin:"))
                return {{}, "\"deny\" holds an invalid command key " + key.dump()};
            denied.insert(key.get<std::string>());
        }
    }

    std::map<std::string, std::pair<std::vector<ScopeEntry>, std::vector<ScopeEntry>>> scopes;
    if (capability.contains("scopes")) {
        Json const& all = capability.at("scopes");
        if (!all.is_object())
            return {{}, "\"scopes\" must map services to their scopes"};
        for (auto const& [service, scope] : all.items()) {
            if (!is_name(service) || !scope.is_object())
                return {{}, "\"scopes\": " + service + " must be a service name with an allow and a deny list"};
            auto& [allow, deny] = scopes[service];
            if (auto error = read_scope_list(scope, "allow", service, allow); !error.empty())
                return {{}, error};
            if (auto error = read_scope_list(scope, "deny", service, deny); !error.empty())
                return {{}, error};
        }
    }

    std::string out = "// Generated by zorvik-embed from " + std::string("the capability file")
        + "; do not edit.\n#include <zorvik/embedded.hpp>\n\n"
          "namespace zorvik::context {\n\nnamespace {\n\n";
    out += labels_array("k_windows", windows) + labels_array("k_webviews", webviews) + "\n";
    out += "constexpr shell::GrantEntry k_entry[] = {{shell::PageOrigin::" + std::string(local ? "local" : "remote")
        + ", " + span_of("k_windows", windows.size()) + ", " + span_of("k_webviews", webviews.size()) + "}};\n\n";
    out += "constexpr shell::GrantedCommand k_allowed[] = {\n";
    for (auto const& key : keys)
        out += "    {" + string_literal(key) + ", k_entry},\n";
    out += "};\n\n";
    std::vector<std::string> denied_list(denied.begin(), denied.end());
    out += labels_array("k_denied", denied_list) + "\n";

    std::size_t index = 0;
    std::string scope_table = "constexpr shell::ServiceScope k_scopes[] = {\n";
    for (auto const& [service, lists] : scopes) {
        std::string names[2]
            = {"k_scope_" + std::to_string(index) + "_allow", "k_scope_" + std::to_string(index) + "_deny"};
        std::vector<ScopeEntry> const* parts[2] = {&lists.first, &lists.second};
        for (int i = 0; i < 2; ++i) {
            out += "constexpr shell::ScopeEntry " + names[i] + "[] = {";
            for (auto const& entry : *parts[i])
                out += "{" + string_literal(entry.field) + ", " + string_literal(entry.pattern) + "}, ";
            if (parts[i]->empty())
                out += "{}";
            out += "};\n";
        }
        scope_table += "    {" + string_literal(service) + ", " + span_of(names[0], lists.first.size()) + ", "
            + span_of(names[1], lists.second.size()) + "},\n";
        ++index;
    }
    if (scopes.empty())
        scope_table += "    {},\n";
    out += scope_table + "};\n\n}\n\n";
    out += "shell::AccessGrant const& access_grant()\n{\n    static shell::AccessGrant const grant{k_allowed, "
        + span_of("k_denied", denied.size()) + ", " + span_of("k_scopes", scopes.size())
        + "};\n    return grant;\n}\n\n}\n";

    if (auto error = write_if_changed(out_file, out); !error.empty())
        return {{}, error};
    return {std::to_string(keys.size()) + " commands over " + std::to_string(services.size()) + " services", {}};
}

}
