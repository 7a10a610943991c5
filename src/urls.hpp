#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zorvik/shell/result.hpp>

namespace zorvik {

// The text form of an absolute URL as the URL Standard serializes it for our
// purposes: surrounding blanks and controls trimmed, tabs and line breaks
// dropped, the bytes the Standard percent-encodes encoded, the scheme in lower
// case, the "." and ".." segments of a path that starts with "/" resolved,
// host, path, query and fragment otherwise as given. Nothing for a text that
// is not an absolute URL.
std::optional<std::string> url_to_text(std::string_view text);

// Reads JSON text as an array of URL texts and gives their text forms.
// Nothing when the text is not JSON, not an array, or holds an element that
// is not a string or not an absolute URL.
std::optional<std::vector<std::string>> parse_url_list(std::string_view payload);

// Where a URL's text form stands to the sign-in callback: not one at all
// (another host or path of the scheme, or another scheme), the callback
// itself (the host "oauth" in any case, exactly the path "/callback", then
// nothing, a query or a fragment), or a text that only begins like it
// ("zorvik://oauth/callbackEVIL").
enum class CallbackForm { other, callback, lookalike };
CallbackForm callback_form(std::string_view url_text);

// Whether a text is the sign-in callback or begins like it once read as a
// URL is (its text form), whether or not the rest of it reads as a URL. Such
// a text may carry tokens: only handle_open_url passes it on, once taken.
bool has_callback_form(std::string_view text);

// A sign-in that this process started and whose callback it still takes.
// Any page on the web can open a URL of our scheme, so a callback that no
// sign-in of ours asked for would sign the program into someone else's
// account; only one callback is taken per sign-in, and only for a while.
struct SignInWait {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes patience{10};

    std::mutex mutex{};
    std::optional<Clock::time_point> until{};
};

// The process's one wait.
SignInWait& sign_in_wait();

// start_oauth: the sign-in page is about to open; a callback is welcome from
// now until `now` + patience. A later start renews the wait.
void begin_sign_in(SignInWait& wait, SignInWait::Clock::time_point now);
// The sign-in will not complete (the page did not open, or the user signed out).
void end_sign_in(SignInWait& wait);
// Whether a callback arriving at `now` completes the pending sign-in; the
// first that does ends the wait.
bool take_sign_in_callback(SignInWait& wait, SignInWait::Clock::time_point now);

// Whether open_external may hand the text to the system: only web and mail
// addresses (http, https, mailto, the scheme in any case), as the text stands.
// Anything else (a file, a script, another program's scheme) fails with a
// text that names its scheme and never the rest of the text.
shell::Status check_external_address(std::string_view text);

}
