#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zorvik/shell/result.hpp>

namespace zorvik {

// The text form of an absolute URL, the URL Standard's serialization: of our
// scheme and every other that the Standard does not single out as the
// Standard's parser reads it (read_url in url_reader.hpp: user information,
// host, port, path with its "." and ".." segments resolved, query,
// fragment); of http, https and the other special schemes the text with the
// Standard's first steps applied, the scheme in lower case and the dot
// segments resolved. Nothing for a text that is not an absolute URL.
std::optional<std::string> url_to_text(std::string_view text);

// Reads JSON text as an array of URL texts and gives their text forms.
// Nothing when the text is not JSON, not an array, or holds an element that
// is not a string or not an absolute URL.
std::optional<std::vector<std::string>> parse_url_list(std::string_view payload);

// Where a URL stands to the sign-in callback, read as the URL Standard reads
// it: not one at all (another host or path of the scheme, another scheme,
// or no URL), the callback itself (the host "oauth" in any case, whatever
// user information or port comes with it, exactly the path "/callback",
// then nothing, a query or a fragment: "zorvik://a@oauth:99/callback" is
// one), or a URL whose path only begins like it ("zorvik://oauth/callbackEVIL").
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
