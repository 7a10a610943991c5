// The URL-scheme sign-in callback: opened URLs of the application's scheme
// reach every page as "oauth-callback".

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>

#include "app.hpp"
#include "url_reader.hpp"
#include "urls.hpp"

namespace zorvik {

using namespace shell;

namespace {
// The sign-in callback: "zorvik://oauth/callback", then nothing, a query or a
// fragment; with user information or a port it is still the callback.
constexpr std::string_view k_callback_scheme = "zorvik";
constexpr std::string_view k_callback_host = "oauth";
constexpr std::string_view k_callback_path = "/callback";
}

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

void append_percent(std::string& out, unsigned char byte)
{
    static constexpr char k_hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(k_hex[byte >> 4]);
    out.push_back(k_hex[byte & 0xf]);
}

// The URL Standard's first steps, which an RFC 3986 parser lacks: leading
// and trailing C0 controls and spaces go, tabs and line breaks anywhere go,
// and the bytes the Standard percent-encodes (controls, space, quote, angle
// brackets, backquote, non-ASCII; in the path also braces) are encoded.
std::string standard_form(std::string_view text)
{
    std::string out;
    bool in_path = true;
    for (char c : url_input_cleaned(text)) {
        auto const byte = static_cast<unsigned char>(c);
        if (c == '?' || c == '#')
            in_path = false;
        bool const encode = byte < 0x20 || byte >= 0x7f || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'
            || (in_path && (c == '{' || c == '}'));
        if (encode)
            append_percent(out, byte);
        else
            out.push_back(c);
    }
    return out;
}

// What uriparser checks: the standard form with the bytes the Standard keeps
// but RFC 3986 forbids encoded as well.
std::string rfc3986_form(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        bool const lone_percent = c == '%' && !(i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]));
        if (c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' || lone_percent)
            append_percent(out, static_cast<unsigned char>(c));
        else
            out.push_back(c);
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The length of the scheme a text starts with (a letter, then letters,
// digits, "+", "-" and "."), up to its colon; 0 when it starts with none.
std::size_t scheme_length(std::string_view text)
{
    auto const colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (std::size_t i = 1; i < colon; ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return colon;
}

bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment)
{
    return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.")
        || equals_ignoring_case(segment, "%2e%2e");
}

// The URL Standard's path state: "." and ".." segments (also written with
// %2e) of a path that starts with "/" are resolved, so "/x/../callback"
// reads as "/callback". Without a host, a path that would then start with
// "//" is written after "/.", as the Standard serializes it, so that it does
// not read as a host.
std::string resolved_path(std::string_view path, bool has_host)
{
    std::vector<std::string_view> segments;
    path.remove_prefix(1);
    for (;;) {
        auto const slash = path.find('/');
        auto const segment = path.substr(0, slash);
        bool const last = slash == std::string_view::npos;
        if (is_double_dot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        path.remove_prefix(slash + 1);
    }
    std::string out = !has_host && segments.size() > 1 && segments.front().empty() ? "/." : "";
    for (auto const segment : segments) {
        out.push_back('/');
        out.append(segment);
    }
    return out;
}

// The text form of a text that starts with a scheme, whether or not the rest
// of it reads as a URL: the standard form with the scheme in lower case and
// the path's dot segments resolved. Nothing without a scheme.
std::optional<std::string> text_form(std::string_view input)
{
    std::string text = standard_form(input);
    auto const scheme_size = scheme_length(text);
    if (scheme_size == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < scheme_size; ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    std::string_view const rest = std::string_view(text).substr(scheme_size + 1);
    bool const has_host = rest.starts_with("//");
    auto const path_start = has_host ? rest.find_first_of("/?#", 2) : 0;
    if (path_start == std::string_view::npos || rest.substr(path_start, 1) != "/")
        return text;
    auto const path_end = std::min(rest.find_first_of("?#", path_start), rest.size());
    auto const at = scheme_size + 1;
    return text.substr(0, at + path_start) + resolved_path(rest.substr(path_start, path_end - path_start), has_host)
        + text.substr(at + path_end);
}

}

std::optional<std::string> url_to_text(std::string_view input)
{
    if (auto url = read_url(input))
        return serialize_url(*url);
    // The schemes the URL Standard reads by rules of their own (never ours):
    // the standard form, checked by an RFC 3986 parser.
    auto text = text_form(input);
    if (!text || !is_special_scheme(std::string_view(*text).substr(0, scheme_length(*text))))
        return std::nullopt;
    std::string const checked = rfc3986_form(*text);
    UriUriA uri;
    char const* error_position = nullptr;
    if (uriParseSingleUriExA(&uri, checked.data(), checked.data() + checked.size(), &error_position) != URI_SUCCESS)
        return std::nullopt;
    bool const absolute = uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first;
    uriFreeUriMembersA(&uri);
    if (!absolute)
        return std::nullopt;
    return *text;
}

std::optional<std::vector<std::string>> parse_url_list(std::string_view payload)
{
    auto value = parse_json_text(payload);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> urls;
    for (auto const& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        auto text = url_to_text(element.get_ref<std::string const&>());
        if (!text)
            return std::nullopt;
        urls.push_back(std::move(*text));
    }
    return urls;
}

namespace {

CallbackForm form_of(std::string_view host, std::string_view path)
{
    if (!equals_ignoring_case(host, k_callback_host))
        return CallbackForm::other;
    if (path == k_callback_path)
        return CallbackForm::callback;
    return path.starts_with(k_callback_path) ? CallbackForm::lookalike : CallbackForm::other;
}

// A text of our scheme that is no URL, read as far as it goes: the host
// after any user information and before any port, and the path with its dot
// segments resolved. It may still carry a callback's tokens.
CallbackForm form_of_broken_url(std::string_view input)
{
    auto const text = text_form(input);
    std::string_view rest = text ? std::string_view(*text) : std::string_view();
    if (!rest.starts_with(k_callback_scheme) || !rest.substr(k_callback_scheme.size()).starts_with("://"))
        return CallbackForm::other;
    rest.remove_prefix(k_callback_scheme.size() + 3);
    auto const authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    auto host = rest.substr(0, authority_end);
    if (auto const at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    host = host.substr(0, host.find(':'));
    rest.remove_prefix(authority_end);
    return form_of(host, rest.substr(0, std::min(rest.find_first_of("?#"), rest.size())));
}

}

CallbackForm callback_form(std::string_view url_text)
{
    auto const url = read_url(url_text);
    if (!url || url->scheme != k_callback_scheme || !url->host)
        return CallbackForm::other;
    return form_of(*url->host, url_pathname(*url));
}

bool has_callback_form(std::string_view text)
{
    if (read_url(text))
        return callback_form(text) != CallbackForm::other;
    return form_of_broken_url(text) != CallbackForm::other;
}

SignInWait& sign_in_wait()
{
    static SignInWait wait;
    return wait;
}

void begin_sign_in(SignInWait& wait, SignInWait::Clock::time_point now)
{
    std::lock_guard lock(wait.mutex);
    wait.until = now + SignInWait::patience;
}

void end_sign_in(SignInWait& wait)
{
    std::lock_guard lock(wait.mutex);
    wait.until.reset();
}

bool take_sign_in_callback(SignInWait& wait, SignInWait::Clock::time_point now)
{
    std::lock_guard lock(wait.mutex);
    bool const pending = wait.until && now <= *wait.until;
    wait.until.reset();
    return pending;
}

Status check_external_address(std::string_view text)
{
    auto const colon = text.find(':');
    std::string scheme(text.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view allowed : {"http", "https", "mailto"})
        if (scheme == allowed)
            return {};
    bool const plain = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return make_error("open_external opens only http, https and mailto addresses, not "
        + (plain ? "a `" + scheme + "` address" : std::string("a text without a scheme")));
}

void handle_open_url(AppHandle app, Event const& event)
{
    auto urls = parse_url_list(event.payload);
    if (!urls)
        return;
    for (auto const& url : *urls) {
        // The reports name no part of the URL: its query carries tokens.
        switch (callback_form(url)) {
        case CallbackForm::other:
            continue;
        case CallbackForm::lookalike:
            print_error("Refused a sign-in callback: its path is not the callback's");
            continue;
        case CallbackForm::callback:
            break;
        }
        if (!take_sign_in_callback(sign_in_wait(), SignInWait::Clock::now())) {
            print_error("Refused a sign-in callback: no sign-in that this program started is pending");
            continue;
        }
        std::string payload;
        append_json_string(payload, url);
        (void)emit_to_all(app, "oauth-callback", std::move(payload));
    }
}

}
