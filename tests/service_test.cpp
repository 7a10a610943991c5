// The services' commands as a page calls them: through the shell's dispatch,
// the access check against the embedded grant, then the command.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "app.hpp"
#include "core/service.hpp"
#include "headless/backend.hpp"
#include <zorvik/embedded.hpp>

using namespace zorvik;
using namespace zorvik::shell;

namespace {

// What call() hands back from an InvokeAnswer: its kind and text. ok() is true only for Kind::ok.
struct Answer {
    InvokeAnswer::Kind kind{InvokeAnswer::Kind::ok};
    std::string text{};
    bool ok() const { return kind == InvokeAnswer::Kind::ok; }
};

// One application with the program's grant and identity, and a record of
// what reached the pages.
struct Fixture {
    // delivered records each event that reached pages, paired with the target label, or "*" when
    // it went to every page.
    AppHandle app{nullptr};
    std::vector<std::pair<std::string, Event>> delivered{};

    // Replaces deliver_to_pages so that an emit to all pages is recorded under "*" instead of
    // going anywhere, and reports "main" as the one page reached.
    Fixture()
    {
        app = core::make_app(new_app_builder(), program_context());
        app->deliver_to_pages = [this](Event const& event) -> Result<std::vector<std::string>> {
            delivered.emplace_back("*", event);
            return std::vector<std::string>{"main"};
        };
    }

    // The same application with the headless backend's windows and hooks.
    explicit Fixture(AppBuilder builder) : app(*build_app(std::move(builder), program_context())) {}

    // The name, version and identifier set here are exactly what the plugin:app queries answer in
    // AppAndWindowQueries.
    static AppContext program_context()
    {
        AppContext context;
        context.product_name = "Zorvik";
        context.version = "0.9.1";
        context.identifier = "com.zorvik.desktop";
        // The grant object is not owned by the context, so the shared_ptr gets a deleter that does
        // nothing; dropping the context never frees it.
        context.grant = std::shared_ptr<AccessGrant const>(&context::access_grant(), [](AccessGrant const*) {});
        return context;
    }

    // Calls the command from a page of the window and waits for its answer.
    Answer call(std::string const& command, Json args = Json::object(), std::string const& window = "main")
    {
        // The answer may arrive on another thread, so it is handed over under a mutex and the
        // caller sleeps on the condition variable until it is set.
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Answer> answer;
        Invoke invoke;
        invoke.command = command;
        invoke.body = std::move(args);
        invoke.window_label = window;
        // The callback stores the answer and notifies while holding the lock, so the waiting
        // predicate cannot miss it.
        invoke.pending = std::make_shared<PendingAnswer>(command, [&](InvokeAnswer a) {
            std::lock_guard lock(mutex);
            answer = Answer{a.kind, a.text};
            done.notify_all();
        });
        dispatch_invoke(app, std::move(invoke));
        std::unique_lock lock(mutex);
        // The predicate also covers an answer that came before the wait began and spurious
        // wakeups; a command that never answers blocks here forever.
        done.wait(lock, [&] { return answer.has_value(); });
        return *answer;
    }
};

// Only "main" is visible and resizable. The sizes and position are fixed, so answers such as
// inner_size must come out as {"height":800,"width":1200}.
WindowFacts facts_of(std::string_view label)
{
    WindowFacts facts;
    facts.label = std::string(label);
    facts.title = label == "main" ? "Zorvik" : "Quick Add Task";
    facts.visible = label == "main";
    facts.resizable = label == "main";
    facts.inner_size = {1200, 800};
    facts.outer_size = {1200, 828};
    facts.outer_position = {40, 12};
    facts.scale_factor = 2.0;
    facts.theme = "dark";
    return facts;
}

// Only "main" and "quick-add" exist for these hooks; any other label gives the error "window
// `label` not found".
ServiceHooks window_hooks()
{
    ServiceHooks hooks;
    hooks.window_facts = [](AppHandle, std::string_view label) -> Result<WindowFacts> {
        if (label != "main" && label != "quick-add")
            return make_error("window `" + std::string(label) + "` not found");
        return facts_of(label);
    };
    hooks.window_labels = [](AppHandle) { return std::vector<std::string>{"main", "quick-add"}; };
    return hooks;
}

}

// The same title query is allowed from four windows, and hide is refused from all of them. Every
// command is refused from "settings", which the grant does not cover. The label argument always
// names main, so each allowed call answers "Zorvik".
TEST(ServiceCommands, TheGrantDecidesBeforeAnyCommandRuns)
{
    Fixture f;
    set_service_hooks(f.app, window_hooks());
    for (auto window : {"main", "preferences", "quick-add", "tray"}) {
        auto title = f.call("plugin:window|title", {{"label", "main"}}, window);
        EXPECT_TRUE(title.ok()) << window << ": " << title.text;
        EXPECT_EQ(title.text, "\"Zorvik\"");
        auto hide = f.call("plugin:window|hide", Json::object(), window);
        EXPECT_FALSE(hide.ok());
        EXPECT_EQ(hide.text, "Command plugin:window|hide not allowed by ACL");
    }
    for (auto command :
        {"plugin:window|title", "plugin:app|version", "plugin:event|listen", "plugin:opener|open_url"}) {
        // Both event and url are passed so that no command lacks its required key; the refusal
        // must therefore come from the grant and not from argument checks.
        auto refused = f.call(command, {{"event", "x"}, {"url", "https://zorvik.app"}}, "settings");
        EXPECT_EQ(refused.text, "Command " + std::string(command) + " not allowed by ACL");
    }
    // A page that left the embedded assets counts as remote and may call nothing.
    auto hooks = window_hooks();
    // Only "tray" counts as remote here. The same name query is then refused from tray while main
    // still gets "Zorvik".
    hooks.page_origin
        = [](AppHandle, std::string_view label) { return label == "tray" ? PageOrigin::remote : PageOrigin::local; };
    set_service_hooks(f.app, hooks);
    EXPECT_EQ(f.call("plugin:app|name", Json::object(), "tray").text, "Command plugin:app|name not allowed by ACL");
    EXPECT_EQ(f.call("plugin:app|name", Json::object(), "main").text, "\"Zorvik\"");
}

// Application commands reach invoke_handler from every window, including "other", which the grant
// refuses for plugin commands. All five calls are seen, and each gets the handler's "{}".
TEST(ServiceCommands, ApplicationCommandsSkipTheGrant)
{
    Fixture f;
    std::vector<std::string> seen;
    // The handler answers only auth_get and returns whether it took the command.
    f.app->invoke_handler = [&](Invoke invoke) {
        seen.push_back(invoke.window_label);
        if (invoke.command != "auth_get")
            return false;
        reply_invoke(invoke, json_reply("{}"));
        return true;
    };
    for (auto window : {"main", "preferences", "quick-add", "tray", "other"})
        EXPECT_EQ(f.call("auth_get", Json::object(), window).text, "{}");
    EXPECT_EQ(seen.size(), 5u);
}

// Without hooks, app queries answer from the context and bundle_type answers null. Window commands
// are refused as unavailable until window_hooks() is set.
TEST(ServiceCommands, AppAndWindowQueries)
{
    Fixture f;
    struct Case {
        char const* command;
        Json args;
        char const* answer;
    };
    Case const without_hooks[] = {
        {"plugin:app|name", {}, "\"Zorvik\""},
        {"plugin:app|version", {}, "\"0.9.1\""},
        {"plugin:app|identifier", {}, "\"com.zorvik.desktop\""},
        {"plugin:app|bundle_type", {}, "null"},
    };
    for (auto const& c : without_hooks)
        EXPECT_EQ(f.call(c.command, c.args).text, c.answer) << c.command;
    EXPECT_EQ(f.call("plugin:window|title").text,
        "Command plugin:window|title is granted but not available on this platform");

    set_service_hooks(f.app, window_hooks());
    // Objects come back with sorted keys, so height precedes width. webview_position answers 0,0
    // whatever the window's outer position is. get_all_webviews pairs each label with a window of
    // the same label.
    Case const cases[] = {
        {"plugin:window|title", {}, "\"Zorvik\""},
        {"plugin:window|title", {{"label", "quick-add"}}, "\"Quick Add Task\""},
        {"plugin:window|is_visible", {{"label", "quick-add"}}, "false"},
        {"plugin:window|is_resizable", {}, "true"},
        {"plugin:window|inner_size", {}, "{\"height\":800,\"width\":1200}"},
        {"plugin:window|outer_position", {}, "{\"x\":40,\"y\":12}"},
        {"plugin:window|scale_factor", {}, "2.0"},
        {"plugin:window|theme", {}, "\"dark\""},
        {"plugin:window|get_all_windows", {}, "[\"main\",\"quick-add\"]"},
        {"plugin:webview|webview_size", {}, "{\"height\":800,\"width\":1200}"},
        {"plugin:webview|webview_position", {}, "{\"x\":0,\"y\":0}"},
        {"plugin:webview|get_all_webviews", {},
            "[{\"label\":\"main\",\"windowLabel\":\"main\"},{\"label\":\"quick-add\",\"windowLabel\":\"quick-add\"}]"},
    };
    for (auto const& c : cases) {
        auto answer = f.call(c.command, c.args);
        EXPECT_TRUE(answer.ok()) << c.command;
        EXPECT_EQ(answer.text, c.answer) << c.command << " " << c.args.dump();
    }
    // A label unknown to the hook passes on the hook's own error text; a label of the wrong type
    // fails argument checking first, naming the key and the command.
    EXPECT_EQ(f.call("plugin:window|title", {{"label", "nope"}}).text, "window `nope` not found");
    EXPECT_EQ(f.call("plugin:window|title", {{"label", 5}}).text,
        "invalid args `label` for command `plugin:window|title`: invalid type: integer `5`, expected a string");
    // Granted, but served by nobody here: a clear refusal, never a made-up success.
    for (auto command : {"plugin:window|available_monitors", "plugin:window|internal_toggle_maximize",
             "plugin:menu|new", "plugin:app|register_listener", "plugin:fs|scope-app-index"}) {
        auto answer = f.call(command);
        EXPECT_FALSE(answer.ok()) << command;
        EXPECT_EQ(answer.text, "Command " + std::string(command) + " is granted but not available on this platform");
    }
}

// Listening answers with a distinct id for each listener, and page_listens tells listeners apart
// by page as well as by event.
TEST(ServiceCommands, EventListenersArePerPage)
{
    Fixture f;
    auto first = f.call("plugin:event|listen", {{"event", "preferences-changed"}}, "main");
    auto second = f.call("plugin:event|listen", {{"event", "logout"}}, "tray");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.text, second.text);
    EXPECT_TRUE(page_listens(f.app, "main", "preferences-changed"));
    EXPECT_FALSE(page_listens(f.app, "tray", "preferences-changed"));
    EXPECT_EQ(f.call("plugin:event|listen", {{"event", "bad name"}}).text, "invalid event name `bad name`");
    EXPECT_EQ(f.call("plugin:event|listen", Json::object()).text,
        "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key "
        "event");

    // Another page cannot end this page's listener.
    auto id = std::stoul(first.text);
    // Unlisten from another page with main's id still answers "null" but leaves main's listener in
    // place; only the owning page's unlisten removes it.
    EXPECT_EQ(
        f.call("plugin:event|unlisten", {{"event", "preferences-changed"}, {"eventId", id}}, "tray").text, "null");
    EXPECT_TRUE(page_listens(f.app, "main", "preferences-changed"));
    EXPECT_EQ(
        f.call("plugin:event|unlisten", {{"event", "preferences-changed"}, {"eventId", id}}, "main").text, "null");
    EXPECT_FALSE(page_listens(f.app, "main", "preferences-changed"));

    // Main's listener is already gone, so forgetting tray clears the last one and the list is
    // empty.
    forget_page(f.app, "tray");
    EXPECT_TRUE(page_listeners(f.app).empty());
}

// emit goes to every page through deliver_to_pages, recorded as "*", and to native listeners. Both
// receive the payload as compact JSON text.
TEST(ServiceCommands, EmitReachesEveryPageAndEmitToOne)
{
    Fixture f;
    std::vector<std::string> native;
    ASSERT_TRUE(listen_event(f.app, "ping", [&](Event const& e) { native.push_back(e.payload); }));
    EXPECT_EQ(f.call("plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}).text, "null");
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.delivered[0].first, "*");
    EXPECT_EQ(f.delivered[0].second.payload, "{\"n\":1}");
    EXPECT_EQ(native, std::vector<std::string>{"{\"n\":1}"});

    // emit_to needs the deliver_to_page hook; without it the command answers that it is
    // unavailable.
    EXPECT_EQ(f.call("plugin:event|emit_to", {{"target", "tray"}, {"event", "ping"}}).text,
        "Command plugin:event|emit_to is granted but not available on this platform");
    ServiceHooks hooks;
    hooks.deliver_to_page = [&](AppHandle, std::string_view label, Event const& event) -> Status {
        f.delivered.emplace_back(std::string(label), event);
        return {};
    };
    set_service_hooks(f.app, hooks);
    // A target object of kind WebviewWindow goes to that one page, and its string payload "x"
    // arrives as the JSON text "\"x\"". Kind Any goes to every page, recorded as "*".
    EXPECT_EQ(f.call("plugin:event|emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "tray"}}}, {"event", "ping"}, {"payload", "x"}})
                  .text,
        "null");
    EXPECT_EQ(f.call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "ping"}}).text, "null");
    ASSERT_EQ(f.delivered.size(), 3u);
    EXPECT_EQ(f.delivered[1].first, "tray");
    EXPECT_EQ(f.delivered[1].second.payload, "\"x\"");
    EXPECT_EQ(f.delivered[2].first, "*");
}

// Every window takes these as the program's word (sign in with the payload's
// tokens, sign out, take new preferences), so no page may send them, to all
// or to one; what pages tell each other still passes.
TEST(ServiceCommands, APageMayNotSendTheProgramsEvents)
{
    std::vector<std::string> const native{"oauth-callback", "oauth-error", "logout", "preferences-changed",
        "select-task", "open-preferences", "update-download-progress"};
    auto builder = new_app_builder();
    keep_events_native(builder, native);
    Fixture f(std::move(builder));
    std::vector<std::string> heard;
    // Native listeners, together with the page hook below, record anything that gets through, so a
    // refusal can be told from a silent drop.
    for (auto const& name : {"deep-link://new-url", "oauth-callback", "main-view-shown"})
        ASSERT_TRUE(listen_event(f.app, name, [&heard](Event const& e) { heard.push_back(e.name); }));
    ServiceHooks hooks;
    hooks.deliver_to_page = [&](AppHandle, std::string_view, Event const& event) -> Status {
        heard.push_back("to one page: " + event.name);
        return {};
    };
    set_service_hooks(f.app, hooks);

    for (std::string name : {"oauth-callback", "oauth-error", "deep-link://new-url", "logout", "preferences-changed",
             "select-task", "open-preferences", "update-download-progress"}) {
        // The same refusal text comes from emit, from emit_to with a plain label, and from emit_to
        // with kind Any.
        auto const refused = "a page may not send the event `" + name + "`: only the program sends it";
        EXPECT_EQ(
            f.call("plugin:event|emit", {{"event", name}, {"payload", "zorvik://oauth/callback?access_token=a"}}).text,
            refused);
        EXPECT_EQ(f.call("plugin:event|emit_to", {{"target", "tray"}, {"event", name}}).text, refused);
        EXPECT_EQ(f.call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", name}}).text, refused);
    }
    // Nothing was heard, so each refusal came before any delivery.
    EXPECT_TRUE(heard.empty());

    // An ordinary event still passes: emit reaches the native listener, while emit_to "tray"
    // reaches only the page hook.
    EXPECT_EQ(f.call("plugin:event|emit", {{"event", "main-view-shown"}}).text, "null");
    EXPECT_EQ(f.call("plugin:event|emit_to", {{"target", "tray"}, {"event", "main-view-shown"}}).text, "null");
    EXPECT_EQ(heard, (std::vector<std::string>{"main-view-shown", "to one page: main-view-shown"}));
    // The program itself still sends them.
    EXPECT_TRUE(emit_to_all(f.app, "oauth-callback", "\"zorvik://oauth/callback\""));
    EXPECT_EQ(heard.back(), "oauth-callback");
}

// Each page may hold at most 1000 listeners, and the 1001st call from main is refused. Tray's call
// succeeds because its bound is counted separately. Unlistening main's first id frees a slot for
// one more.
TEST(ServiceCommands, APagesListenersAreBounded)
{
    Fixture f;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(f.call("plugin:event|listen", {{"event", "logout"}}, "main").ok()) << i;
    auto const refused = f.call("plugin:event|listen", {{"event", "logout"}}, "main");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.text, "a page may listen for events at most 1000 times at once; end a listener first");
    EXPECT_EQ(page_listeners(f.app).size(), 1000u);
    // Another page has a bound of its own, and ending a listener makes room.
    EXPECT_TRUE(f.call("plugin:event|listen", {{"event", "logout"}}, "tray").ok());
    auto const first = page_listeners(f.app).front().id;
    ASSERT_EQ(f.call("plugin:event|unlisten", {{"event", "logout"}, {"eventId", first}}, "main").text, "null");
    EXPECT_TRUE(f.call("plugin:event|listen", {{"event", "logout"}}, "main").ok());
}

// Resource ids belong to the page that added them. Closing from tray answers "not valid" and runs
// nothing. Closing from main runs the closer once, and a second close fails because the id is
// gone. A negative rid fails the u32 argument check.
TEST(ServiceCommands, ResourcesCloseOnlyForTheirPage)
{
    Fixture f;
    int closed = 0;
    auto rid = add_resource(f.app, "main", [&] { ++closed; });
    EXPECT_EQ(f.call("plugin:resources|close", {{"rid", rid}}, "tray").text,
        "resource id " + std::to_string(rid) + " is not valid");
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(f.call("plugin:resources|close", {{"rid", rid}}, "main").text, "null");
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(f.call("plugin:resources|close", {{"rid", rid}}, "main").ok());
    EXPECT_EQ(f.call("plugin:resources|close", {{"rid", -1}}).text,
        "invalid args `rid` for command `plugin:resources|close`: invalid type: integer `-1`, expected a u32");

    // Forgetting a page runs the closer of each resource it still holds, which brings the count to
    // 2.
    add_resource(f.app, "tray", [&] { ++closed; });
    forget_page(f.app, "tray");
    EXPECT_EQ(closed, 2);
}

TEST(ServiceCommands, AClosedWindowsPageLetsGoOfWhatItHeld)
{
    // main only hides when closed, as the program's own listener makes it.
    auto builder = new_app_builder();
    // The close of main is prevented, so main stays open; preferences closes for real.
    add_window_event_listener(builder, [](AppHandle, WindowRef const& window, WindowEvent& event) {
        if (event.kind == WindowEventKind::close_requested && window.label == "main")
            prevent_close(*event.close_request);
    });
    Fixture f(std::move(builder));
    int closed = 0;
    for (auto label : {"main", "preferences"}) {
        ASSERT_TRUE(build_window(f.app, new_window_builder(label, "/#/" + std::string(label))));
        ASSERT_TRUE(f.call("plugin:event|listen", {{"event", "preferences-changed"}}, label).ok());
        add_resource(f.app, label, [&] { ++closed; });
    }
    // Only the window that actually closed loses its listeners and runs its resource's closer, so
    // closed is 1 and main still listens.
    headless::request_close(*f.app, "main");
    headless::request_close(*f.app, "preferences");
    EXPECT_FALSE(find_window(f.app, "preferences"));
    EXPECT_FALSE(page_listens(f.app, "preferences", "preferences-changed"));
    EXPECT_TRUE(page_listens(f.app, "main", "preferences-changed"));
    EXPECT_EQ(closed, 1);

    // The next preferences window is a new page that starts with nothing.
    ASSERT_TRUE(build_window(f.app, new_window_builder("preferences", "/#/preferences")));
    EXPECT_FALSE(page_listens(f.app, "preferences", "preferences-changed"));
}

// Only https and mailto URLs reach the open_url hook, in call order. file, javascript and bare
// paths are refused with "Not allowed to open url". Asking for a chosen program, or leaving out
// url, fails before the hook is reached.
TEST(ServiceCommands, OpenerHonoursItsScope)
{
    Fixture f;
    std::vector<std::string> opened;
    ServiceHooks hooks;
    hooks.open_url = [&](AppHandle, std::string const& url) -> Status {
        opened.push_back(url);
        return {};
    };
    set_service_hooks(f.app, hooks);
    struct Case {
        char const* url;
        bool opens;
    };
    Case const cases[] = {
        {"https://zorvik.app/terms", true},
        {"mailto:support@zorvik.app", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
    };
    for (auto const& c : cases) {
        auto answer = f.call("plugin:opener|open_url", {{"url", c.url}});
        EXPECT_EQ(answer.ok(), c.opens) << c.url << ": " << answer.text;
        if (!c.opens)
            EXPECT_EQ(answer.text, "Not allowed to open url " + std::string(c.url));
    }
    EXPECT_EQ(f.call("plugin:opener|open_url", {{"url", "https://zorvik.app"}, {"with", "xterm"}}).text,
        "opening with a chosen program is not available on this platform");
    EXPECT_EQ(f.call("plugin:opener|open_url", Json::object()).text,
        "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key "
        "url");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://zorvik.app/terms", "mailto:support@zorvik.app"}));
}

// The http and fs scopes allow nothing. fetch refuses the URL, fetch_send refuses an unknown rid,
// and each fs command refuses the path.
TEST(ServiceCommands, FileSystemAndHttpScopesAdmitNothing)
{
    Fixture f;
    EXPECT_EQ(f.call("plugin:http|fetch", {{"clientConfig", {{"url", "https://tasks.googleapis.com/"}}}}).text,
        "url not allowed on the configured scope: https://tasks.googleapis.com/");
    EXPECT_EQ(f.call("plugin:http|fetch_send", {{"rid", 1}}).text, "resource id 1 is not valid");
    for (auto command : {"exists", "read_file", "read_text_file", "mkdir", "read_dir"})
        EXPECT_EQ(
            f.call(std::string("plugin:fs|") + command, {{"path", "/etc/passwd"}}).text, "forbidden path: /etc/passwd");
}

// Commands added with add_service_command still pass the grant first. updater check runs from tray
// but is refused from "other", and window hide is refused even with a handler, so exactly one run
// counts.
TEST(ServiceCommands, BackendCommandsRunAfterTheCheck)
{
    Fixture f;
    int runs = 0;
    add_service_command(f.app, "plugin:updater|check", [&](Invoke invoke) {
        ++runs;
        reply_invoke(invoke, null_reply());
    });
    add_service_command(f.app, "plugin:window|hide", [&](Invoke invoke) {
        ++runs;
        reply_invoke(invoke, null_reply());
    });
    EXPECT_EQ(f.call("plugin:updater|check", Json::object(), "tray").text, "null");
    EXPECT_EQ(f.call("plugin:updater|check", Json::object(), "other").text,
        "Command plugin:updater|check not allowed by ACL");
    EXPECT_EQ(f.call("plugin:window|hide").text, "Command plugin:window|hide not allowed by ACL");
    EXPECT_EQ(runs, 1);
}
