// The page-side commands of the system services that this backend serves:
// the update service (the update client script's check and install), the
// URL-scheme service's current URLs, launch at login and notifications. The
// access check has passed before any of these runs; waiting for the system
// happens on worker threads.

#include "autostart/autostart_entry.hpp"
#include "gtk_backend.hpp"
#include "services/services_start.hpp"
#include "updater/updater_fetch.hpp"
#include "url_scheme/url_scheme.hpp"

#include "core/app.hpp"
#include "core/service.hpp"

#include <zorvik/shell/shell.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace zorvik::gtk {

using shell::AppHandle;
using shell::Invoke;
using shell::Json;

namespace {

// Turns a Status into the page's answer, null on success or the error's message as text; every
// command that only reports success or failure answers through here.
void answer(Invoke& invoke, shell::Status const& status)
{
    shell::reply_invoke(invoke, status ? shell::null_reply() : shell::error_text_reply(status.error().message));
}

// --- updates ----------------------------------------------------------------

// An update that a check offered, held by the page that asked, and the
// verified package once it has been downloaded.
struct OfferedUpdate {
    // The release the check returned, kept so that a later download or install works on the same
    // version the page was shown.
    services::ReleaseDescription release;
    // Set by a download and reset after every install attempt, so a second install needs a fresh
    // download or it fails with "not been downloaded".
    std::optional<std::filesystem::path> package;
    // Held for the whole of run_update_step, so two calls naming the same offer run one after the
    // other instead of downloading or installing at once.
    std::mutex mutex; // one download or install of this update at a time
};

// Every offer made in this process: offered maps each resource id to its offer, latest is the last
// one offered; every access takes mutex.
struct Updates {
    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<OfferedUpdate>> offered;
    // Stays set when its resource is closed and erased from offered, so an install that names no
    // rid can still reach the last offer.
    std::shared_ptr<OfferedUpdate> latest;
};

Updates& updates()
{
    static Updates instance;
    return instance;
}

// One endpoint template per call; the key, transport and running version come from the app
// context, the same for every endpoint.
services::UpdaterConfig updater_config(AppHandle app, std::string endpoint)
{
    services::UpdaterConfig config;
    config.endpoint_template = std::move(endpoint);
    config.public_key = app->context.updater.public_key;
    config.transport = app->context.updater.transport;
    config.current_version = app->context.version;
    return config;
}

void updater_check(Invoke invoke)
{
    AppHandle app = invoke.app;
    // The network check runs on a worker task; the invoke is moved into it and answered from there
    // or from the main thread.
    shell::spawn_task(app, [invoke = std::move(invoke)]() mutable {
        AppHandle app = invoke.app;
        auto const& endpoints = app->context.updater.endpoints;
        if (endpoints.empty()) {
            shell::reply_invoke(invoke, shell::error_text_reply("the update service has no endpoint"));
            return;
        }
        // The endpoints are tried in order; the first that answers decides.
        shell::Result<std::optional<services::ReleaseDescription>> checked = shell::make_error("");
        // Each assignment is tested as a Result, and the loop stops at the first success; when all
        // fail, checked holds the last endpoint's error, so endpoints A failing and then B failing
        // report B's message.
        for (auto const& endpoint : endpoints)
            if ((checked = services::check_for_update(updater_config(app, endpoint))))
                break;
        if (!checked) {
            shell::reply_invoke(invoke, shell::error_text_reply(checked.error().message));
            return;
        }
        // A successful check with no release means nothing newer, and the page gets null.
        if (!*checked) {
            shell::reply_invoke(invoke, shell::null_reply());
            return;
        }
        // Shared because the map, latest and any running download or install task each hold the
        // offer.
        auto offered = std::make_shared<OfferedUpdate>();
        offered->release = std::move(**checked);
        // Resources belong to the main thread.
        shell::post_to_main(app, [invoke = std::move(invoke), offered]() mutable {
            AppHandle app = invoke.app;
            // The page lets go of the update with "plugin:resources|close", or
            // by going away; either way the offer is forgotten.
            auto held = std::make_shared<std::uint32_t>(0);
            std::uint32_t rid = shell::add_resource(app, invoke.window_label, [held] {
                std::lock_guard lock(updates().mutex);
                updates().offered.erase(*held);
            });
            *held = rid;
            {
                // The map entry and latest are set under one lock, so named_update never sees one
                // without the other.
                std::lock_guard lock(updates().mutex);
                updates().offered[rid] = offered;
                updates().latest = offered;
            }
            auto const& release = offered->release;
            // The page gets the rid to name this offer later; an empty date or notes becomes JSON
            // null rather than "".
            Json description = {{"rid", rid}, {"currentVersion", app->context.version}, {"version", release.version},
                {"date", release.pub_date.empty() ? Json(nullptr) : Json(release.pub_date)},
                {"body", release.notes.empty() ? Json(nullptr) : Json(release.notes)}};
            shell::reply_invoke(invoke, shell::json_reply(description.dump()));
        });
    });
}

// The update a call names by "rid", or the one offered last when it names none
// (the update client asks to install without naming it).
shell::Result<std::shared_ptr<OfferedUpdate>> named_update(Invoke const& invoke)
{
    // The lock covers only the lookup; the returned shared_ptr keeps the offer alive even if its
    // resource is closed afterwards.
    std::lock_guard lock(updates().mutex);
    auto const* body = shell::invoke_args(invoke);
    // A missing or null rid falls back to the latest offer; a rid that is present must be an
    // unsigned number.
    if (body && body->is_object() && body->contains("rid") && !body->at("rid").is_null()) {
        auto const& rid = body->at("rid");
        if (!rid.is_number_unsigned())
            return shell::make_error(shell::invalid_args_prefix("rid", invoke.command) + "expected a resource id");
        auto id = rid.get<std::uint64_t>();
        auto found = updates().offered.find(static_cast<std::uint32_t>(id));
        // The id must also be a resource held by the calling window, so an id from another window
        // is answered as an invalid resource.
        if (found == updates().offered.end() || !shell::holds_resource(invoke.app, invoke.window_label, found->first))
            return shell::make_error(shell::invalid_resource_text(id));
        return found->second;
    }
    if (!updates().latest)
        return shell::make_error("no update has been offered; check for one first");
    return updates().latest;
}

enum class UpdateStep { download, install, download_and_install };

shell::Status run_update_step(AppHandle app, OfferedUpdate& update, UpdateStep step)
{
    std::lock_guard lock(update.mutex);
    auto const& endpoints = app->context.updater.endpoints;
    // Download and install use the first endpoint's configuration, or an empty endpoint when none
    // is configured.
    auto const config = updater_config(app, endpoints.empty() ? "" : endpoints.front());
    // The download is skipped when a package is already held, so download followed by
    // download_and_install downloads only once.
    if (step != UpdateStep::install && !update.package) {
        auto folder = services::update_download_folder();
        if (!folder)
            return folder.error();
        auto package = services::download_update(config, update.release, *folder);
        if (!package)
            return package.error();
        update.package = *package;
    }
    if (step == UpdateStep::download)
        return shell::Status::success();
    // Reached by install alone when nothing was downloaded before.
    if (!update.package)
        return shell::make_error("the update has not been downloaded");
    auto program = services::current_program();
    if (!program)
        return program.error();
    auto installed = services::install_update(config, update.release, *update.package, *program);
    // Installed or refused, the package file is gone.
    update.package.reset();
    return installed;
}

// The offer is looked up on the calling thread so a bad rid is answered at once; only the download
// or install itself goes to a worker.
shell::ServiceCommand update_step(UpdateStep step)
{
    return [step](Invoke invoke) {
        auto update = named_update(invoke);
        if (!update) {
            shell::reply_invoke(invoke, shell::error_text_reply(update.error().message));
            return;
        }
        AppHandle app = invoke.app;
        // The offer is captured by shared_ptr, so closing its resource while the step runs does
        // not free it.
        shell::spawn_task(app, [invoke = std::move(invoke), update = *update, step]() mutable {
            answer(invoke, run_update_step(invoke.app, *update, step));
        });
    };
}

// --- launch at login, notifications, URL scheme -----------------------------

shell::ServiceCommand on_worker(std::function<shell::Status(AppHandle)> work)
{
    // Wraps any Status-returning system call so it runs on a worker and is answered through
    // answer.
    return [work](Invoke invoke) {
        AppHandle app = invoke.app;
        shell::spawn_task(app, [invoke = std::move(invoke), work]() mutable { answer(invoke, work(invoke.app)); });
    };
}

void autostart_is_enabled(Invoke invoke)
{
    AppHandle app = invoke.app;
    shell::spawn_task(app, [invoke = std::move(invoke)]() mutable {
        auto enabled = launch_at_login_enabled(invoke.app);
        // The answer is the JSON literal true or false, or the error text when the state could not
        // be read.
        shell::reply_invoke(invoke,
            enabled ? shell::json_reply(*enabled ? "true" : "false")
                    : shell::error_text_reply(enabled.error().message));
    });
}

void notification_notify(Invoke invoke)
{
    // The page's notify call carries its options under "options".
    shell::Notification notification = shell::new_notification(invoke.app);
    auto const* body = shell::invoke_args(invoke);
    // Options count only when the body is an object that has an "options" key, and that value must
    // itself be an object.
    Json const* options = body && body->is_object() && body->contains("options") ? &body->at("options") : nullptr;
    if (!options || !options->is_object()) {
        shell::reply_invoke(invoke,
            shell::error_text_reply(shell::invalid_args_prefix("options", invoke.command) + "command " + invoke.command
                + " missing required key options"));
        return;
    }
    // A missing key or a non-string value gives an empty string, so title and body are never left
    // unset.
    auto text = [&](char const* key) {
        return options->contains(key) && options->at(key).is_string() ? options->at(key).get<std::string>()
                                                                      : std::string();
    };
    notification.title = text("title");
    notification.body = text("body");
    AppHandle app = invoke.app;
    // The notification is copied into the task, which shows it off the calling thread.
    shell::spawn_task(app, [invoke = std::move(invoke), notification]() mutable {
        answer(invoke, shell::show_system_notification(invoke.app, notification));
    });
}

void answer_json(Invoke invoke, Json value) { shell::reply_invoke(invoke, shell::json_reply(value.dump())); }

}

void start_service_commands(AppHandle app)
{
    // The download, install and download_and_install commands share update_step and differ only in
    // the step they run.
    shell::add_service_command(app, "plugin:updater|check", updater_check);
    shell::add_service_command(app, "plugin:updater|download", update_step(UpdateStep::download));
    shell::add_service_command(app, "plugin:updater|install", update_step(UpdateStep::install));
    shell::add_service_command(
        app, "plugin:updater|download_and_install", update_step(UpdateStep::download_and_install));

    shell::add_service_command(app, "plugin:deep-link|get_current", [](Invoke invoke) {
        auto urls = current_scheme_urls();
        // When current_scheme_urls yields no value, the page gets null rather than an error.
        answer_json(std::move(invoke), urls ? Json(*urls) : Json(nullptr));
    });

    shell::add_service_command(app, "plugin:autostart|enable", on_worker(shell::enable_launch_at_login));
    shell::add_service_command(app, "plugin:autostart|disable", on_worker(shell::disable_launch_at_login));
    shell::add_service_command(app, "plugin:autostart|is_enabled", autostart_is_enabled);

    shell::add_service_command(app, "plugin:notification|notify", notification_notify);
    // The desktop's notification service asks nobody for permission.
    for (auto const* key : {"plugin:notification|is_permission_granted"})
        shell::add_service_command(app, key, [](Invoke invoke) { answer_json(std::move(invoke), true); });
    // Both commands answer the string "granted", while is_permission_granted above answers the
    // boolean true.
    for (auto const* key : {"plugin:notification|request_permission", "plugin:notification|permission_state"})
        shell::add_service_command(app, key, [](Invoke invoke) { answer_json(std::move(invoke), "granted"); });
}

}
