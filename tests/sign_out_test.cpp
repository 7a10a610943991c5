// Signing out on the native side, seen from a listener of "logout": by the
// time anyone hears of the sign-out, the tokens are gone from the record.

#include <gtest/gtest.h>

#include <zorvik/context.hpp>

#include "app.hpp"
#include "records.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

AuthData signed_in()
{
    AuthData auth;
    auth.access_token = "secret-access";
    auth.refresh_token = "secret-refresh";
    auth.expires_at = 1700000360000;
    auth.user = UserInfo{"a@b.c", "A", std::nullopt};
    return auth;
}

// The application stays reachable for the rest of the process, like the
// program's own, whose task pool is never stopped.
AppHandle g_app = nullptr;

}

// A page that crashed or hangs never calls auth_clear; the record must not
// keep the tokens for it.
TEST(SignOut, EmptiesTheSignInRecordBeforeAnyoneHearsOfIt)
{
    auto state = std::make_shared<AppState>(cache_data_default(), preferences_default(), signed_in());
    auto builder = new_app_builder();
    manage_state(builder, state);
    set_invoke_handler(builder, invoke_handler);
    auto app = build_app(std::move(builder), config::generate_context());
    ASSERT_TRUE(app.ok());
    g_app = *app;

    std::vector<std::string> heard;
    ASSERT_TRUE(listen_event(
        g_app, "logout", [&](Event const&) { heard.push_back(auth_data_to_json(state->auth_state.copy())); }));
    std::vector<InvokeAnswer> answers;
    Invoke invoke;
    invoke.command = "perform_logout";
    invoke.window_label = "main";
    invoke.app = g_app;
    invoke.pending = std::make_shared<PendingAnswer>(
        "perform_logout", [&answers](InvokeAnswer answer) { answers.push_back(std::move(answer)); });
    dispatch_invoke(g_app, std::move(invoke));

    std::string const empty = auth_data_to_json(auth_data_default());
    EXPECT_EQ(heard, std::vector<std::string>{empty});
    EXPECT_EQ(auth_data_to_json(state->auth_state.copy()), empty);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "null");
}
