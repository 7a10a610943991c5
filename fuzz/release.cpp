// Any answer of the update endpoint through read_release_answer. The first
// byte picks the status (mostly 200, then 204 and others); the rest is the
// body, and text after a NUL byte is the running version (else "0.9.1").
// An offered update is always a newer version with an http or https address
// and the body's own texts; version order is a total order wherever both
// texts are versions. A release build takes an https address only, and a
// development build plain http only where the address's host is 127.0.0.1.

#include <nlohmann/json.hpp>

#include "harness.hpp"
#include "updater/updater_release.hpp"

using namespace zorvik;
using namespace zorvik::services;

namespace {

int sign_of(int value) { return (value > 0) - (value < 0); }

void check_order(std::string_view a, std::string_view b)
{
    auto ab = compare_semver(a, b);
    auto ba = compare_semver(b, a);
    fuzz::require(ab.ok() == ba.ok(), "version order fails both ways or neither", std::string(a) + " | " + std::string(b));
    if (!ab)
        return;
    fuzz::require(sign_of(ab.value()) == -sign_of(ba.value()), "version order is antisymmetric",
        std::string(a) + " | " + std::string(b));
    fuzz::require(compare_semver(a, a).value() == 0 && compare_semver(b, b).value() == 0,
        "a version equals itself", std::string(a));
}

// The body's download address against the transports, read here the way
// RFC 3986 reads an authority: up to the first "/", "?" or "#".
void check_address(std::string_view url)
{
    auto const release = check_update_address(url, shell::UpdateTransport::https, "the address");
    auto const development = check_update_address(url, shell::UpdateTransport::https_or_loopback_http, "the address");
    fuzz::require(release.ok() == url.starts_with("https://"), "a release build takes https addresses only", url);
    fuzz::require(!release || development, "a development build takes what a release build takes", url);
    if (!development || release)
        return;
    constexpr std::string_view scheme = "http://";
    fuzz::require(url.starts_with(scheme), "a development build's other addresses are plain http", url);
    auto const authority = url.substr(scheme.size(), url.find_first_of("/?#", scheme.size()) - scheme.size());
    auto const port = authority.starts_with("127.0.0.1:") ? authority.substr(10) : std::string_view();
    fuzz::require(
        authority == "127.0.0.1" || (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos),
        "plain http goes to 127.0.0.1 only", url);
}

std::string text_of(nlohmann::json const& body, char const* key)
{
    if (!body.contains(key) || !body.at(key).is_string())
        return {};
    return body.at(key).get<std::string>();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    long const status = data[0] % 4 < 2 ? 200 : (data[0] % 4 == 2 ? 204 : 100 + data[0]);
    std::string_view rest(reinterpret_cast<char const*>(data) + 1, size - 1);
    std::string_view body = rest;
    std::string_view current = "0.9.1";
    if (auto nul = rest.find('\0'); nul != std::string_view::npos) {
        body = rest.substr(0, nul);
        current = rest.substr(nul + 1);
    }

    auto answer = read_release_answer(status, body, current);
    if (status == 204) {
        fuzz::require(answer.ok() && !answer.value(), "204 offers nothing");
        return 0;
    }
    if (status != 200) {
        fuzz::require(!answer && answer.error().message == "the update server answered with status " + std::to_string(status),
            "another status is a failure that names it");
        return 0;
    }

    auto const json = nlohmann::json::parse(body, nullptr, false);
    std::string offered = json.is_object() ? text_of(json, "version") : std::string();
    if (offered.starts_with('v'))
        offered.erase(0, 1);
    check_order(offered, current);
    if (json.is_object())
        check_address(text_of(json, "url"));

    if (!answer || !answer.value())
        return 0;
    auto const& release = *answer.value();
    fuzz::require(json.is_object(), "an offer comes from a JSON object", body);
    fuzz::require(release.version == offered, "the offer is the body's version", release.version);
    auto const newer = compare_semver(release.version, current);
    fuzz::require(newer.ok() && newer.value() > 0, "only a newer version is offered", release.version);
    fuzz::require(release.url.starts_with("https://") || release.url.starts_with("http://"),
        "the download address is http or https", release.url);
    fuzz::require(release.url == text_of(json, "url") && release.signature == text_of(json, "signature")
            && release.notes == text_of(json, "notes") && release.pub_date == text_of(json, "pub_date"),
        "the offer carries the body's texts", body);
    return 0;
}
