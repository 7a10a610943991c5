/*
 * Turns the update endpoint's answer into a release to offer, or into nothing. read_release_answer
 * checks the HTTP status, parses the JSON body without exceptions, and requires the text fields.
 * It then decides newness through compare_semver, which parses each version into three numbers
 * plus pre-release identifiers and drops build metadata. fill_endpoint and check_update_address
 * prepare and vet the addresses the updater fetches.
 */
#include "updater/updater_release.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

namespace zorvik::services {

namespace {

// `pre` holds the pre-release identifiers in order; an empty list means a release version.
struct Semver {
    unsigned long long major{}, minor{}, patch{};
    std::vector<std::string> pre;
};

// Leading zeros ("01") are refused. So is any text from_chars does not consume whole or that
// overflows unsigned long long, so "1x" and a 30-digit number both fail.
bool read_number(std::string_view text, unsigned long long& into)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    return error == std::errc{} && end == text.data() + text.size();
}

// Always yields at least one part and keeps empty ones: "" gives [""] and "1..2" gives ["1", "",
// "2"], which the callers reject.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<Semver> parse_semver(std::string_view text)
{
    // Build metadata is cut off before the dash is searched, so the dash in "1.0.0+build-7" is not
    // a pre-release start. Only the first '-' splits, so "1.0.0-rc-1" has the single identifier
    // "rc-1".
    if (auto plus = text.find('+'); plus != std::string_view::npos)
        text = text.substr(0, plus);
    Semver version;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            // Empty identifiers ("1.0.0-a..b") and numeric ones with a leading zero ("1.0.0-01")
            // make the version invalid.
            if (part.empty() || (all_digits(part) && part.size() > 1 && part[0] == '0'))
                return std::nullopt;
            version.pre.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3 || !read_number(core[0], version.major) || !read_number(core[1], version.minor)
        || !read_number(core[2], version.patch))
        return std::nullopt;
    return version;
}

// Numeric identifiers compare by length first, which orders them by value without overflow because
// leading zeros were refused: "9" ranks below "10". A numeric identifier ranks below an
// alphanumeric one, and the rest compare bytewise.
int compare_identifiers(std::string const& a, std::string const& b)
{
    bool a_number = all_digits(a);
    bool b_number = all_digits(b);
    if (a_number && b_number) {
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (a_number != b_number)
        return a_number ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again and the loop ends.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}

std::string_view update_target() { return "linux"; }

std::string_view update_arch()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
    return "unknown";
#endif
}

std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
    std::string_view current_version)
{
    std::string url(endpoint_template);
    replace_all(url, "{{target}}", target);
    replace_all(url, "{{arch}}", arch);
    replace_all(url, "{{current_version}}", current_version);
    return url;
}

// When either text fails to parse, the error names it; `a` is named when both fail.
Result<int> compare_semver(std::string_view a, std::string_view b)
{
    auto left = parse_semver(a);
    auto right = parse_semver(b);
    if (!left || !right)
        return make_error("invalid version \"" + std::string(left ? b : a) + "\"");
    auto three_way = [](unsigned long long x, unsigned long long y) { return x < y ? -1 : (x > y ? 1 : 0); };
    for (int c : {three_way(left->major, right->major), three_way(left->minor, right->minor),
             three_way(left->patch, right->patch)})
        if (c != 0)
            return c;
    // A version without a pre-release part ranks above any pre-release of it.
    if (left->pre.empty() || right->pre.empty())
        return left->pre.empty() == right->pre.empty() ? 0 : (left->pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < left->pre.size() && i < right->pre.size(); ++i)
        if (int c = compare_identifiers(left->pre[i], right->pre[i]); c != 0)
            return c;
    // All shared identifiers were equal, so the longer list ranks higher: "1.0.0-alpha" is below
    // "1.0.0-alpha.1".
    return three_way(left->pre.size(), right->pre.size());
}

Status check_update_address(std::string_view url, shell::UpdateTransport transport, std::string_view what)
{
    if (url.starts_with("https://"))
        return Status::success();
    if (transport == shell::UpdateTransport::https)
        return make_error(std::string(what) + " is not an https address");
    // The host must end where it seems to: "http://127.0.0.1:80@other/" and
    // "http://127.0.0.1.other/" name other hosts.
    constexpr std::string_view loopback = "http://127.0.0.1";
    // Any address without the loopback prefix keeps rest "x", which none of the accepted starts
    // below matches.
    auto rest = url.starts_with(loopback) ? url.substr(loopback.size()) : std::string_view("x");
    if (rest.starts_with(':')) {
        // find_first_not_of answers npos when the digits run to the end, and npos - 1 makes substr
        // take them all. A port of one to five digits is cut off; no digits or more than five
        // leave "x".
        auto const port = rest.substr(1, rest.find_first_not_of("0123456789", 1) - 1);
        rest = port.empty() || port.size() > 5 ? std::string_view("x") : rest.substr(1 + port.size());
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return Status::success();
    return make_error(std::string(what) + " is neither an https address nor plain http to 127.0.0.1");
}

Result<std::optional<ReleaseDescription>> read_release_answer(
    long status, std::string_view body, std::string_view current_version)
{
    using R = Result<std::optional<ReleaseDescription>>;
    // Checked before the body is read, since a 204 answer needs no body.
    if (status == 204)
        return R(std::nullopt);
    if (status != 200)
        return make_error("the update server answered with status " + std::to_string(status));

    // The third argument turns off exceptions, so a parse error yields a discarded value.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return make_error("the update server's answer is not a JSON object");
    // Absent and null count as missing, which passes only for optional fields. A value of any
    // other non-string type fails even for optional fields.
    auto text_field = [&](char const* key, bool required, std::string& into) {
        if (!json.contains(key))
            return !required;
        auto const& value = json.at(key);
        if (value.is_null())
            return !required;
        if (!value.is_string())
            return false;
        into = value.get<std::string>();
        return true;
    };
    ReleaseDescription release;
    for (auto [key, required, into] : {std::tuple{"version", true, &release.version},
             std::tuple{"url", true, &release.url}, std::tuple{"signature", true, &release.signature},
             std::tuple{"notes", false, &release.notes}, std::tuple{"pub_date", false, &release.pub_date}})
        if (!text_field(key, required, *into))
            return make_error(std::string("the update server's answer has no valid field `") + key + "`");

    // Only the scheme of the download address is checked here.
    if (!release.url.starts_with("https://") && !release.url.starts_with("http://"))
        return make_error("the update's download address is not an http or https address");
    // Release tags are often written with a leading "v".
    std::string_view offered = release.version;
    if (offered.starts_with('v'))
        offered.remove_prefix(1);
    // An unparsable version, offered or current, ends the read with compare_semver's message
    // naming it.
    auto newer = compare_semver(offered, current_version);
    if (!newer)
        return make_error(newer.error().message);
    // The stored version loses its "v", so "v1.2.0" is offered as "1.2.0".
    release.version = std::string(offered);
    // Equal or older versions give no update: running 1.2.0, an offer of "1.2.0" or "1.1.9" yields
    // nothing.
    if (newer.value() <= 0)
        return R(std::nullopt);
    return R(std::move(release));
}

}
