#pragma once

// The three records the native side keeps for the pages, their defaults and
// their JSON forms. The native side gives them no meaning: it stores them,
// answers them and broadcasts the preferences.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <zorvik/shell/json.hpp>
#include <zorvik/shell/result.hpp>

namespace zorvik {

using shell::Json;

// Hashing with a seed of its own per map, so that the order in which a map
// yields its entries differs from map to map and from run to run.
struct SeededHash {
    std::uint64_t seed{0};
    std::size_t operator()(std::string const& key) const;
};

// The cache's lists and tasks are kept as the JSON text of each sequence:
// nothing on the native side looks into a task, and text costs a fraction of
// a parsed value to read, hold and write (a full cache is megabytes).
// Each list's tasks under the list's id.
struct TasksMap : std::unordered_map<std::string, std::string, SeededHash> {
    using unordered_map::unordered_map;
};

// A new empty map with a freshly drawn seed.
TasksMap new_tasks_map();

struct CacheData {
    // The JSON text of a sequence, as every entry of tasks.
    std::string task_lists{"[]"};
    TasksMap tasks{};
    std::int64_t last_sync{0};
};

struct UserInfo {
    std::string email{};
    std::string name{};
    std::optional<std::string> picture{};
};

struct AuthData {
    std::optional<std::string> access_token{};
    std::optional<std::string> refresh_token{};
    std::optional<std::int64_t> expires_at{};
    std::optional<UserInfo> user{};
    bool is_demo_mode{false};
};

struct GeneralPreferences {
    std::string language{};
    std::string theme{};
    bool launch_at_login{false};
};

struct ShortcutPreferences {
    std::string quick_add{};
    std::string toggle_main_window{};
};

struct NotificationPreferences {
    bool enabled{false};
};

struct MenuBarPreferences {
    bool enabled{false};
    bool show_badge{false};
    std::string badge_type{};
};

struct Preferences {
    GeneralPreferences general{};
    ShortcutPreferences shortcuts{};
    NotificationPreferences notifications{};
    MenuBarPreferences menu_bar{};
};

// A record behind its own lock. Readers copy it out and writers move a new
// value in; no reference to the record leaves the lock.
template<typename T>
class Locked {
public:
    explicit Locked(T value)
        : m_value(std::move(value))
    {
    }

    T copy() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // The replaced value is released while the lock is held.
    void replace(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    template<typename F>
    void update(F&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_value);
    }

private:
    mutable std::mutex m_mutex{};
    T m_value;
};

// The managed application state: three independently locked records.
struct AppState {
    AppState(CacheData cache, Preferences preferences, AuthData auth)
        : cache_state(std::move(cache))
        , preferences_state(std::move(preferences))
        , auth_state(std::move(auth))
    {
    }

    Locked<CacheData> cache_state;
    Locked<Preferences> preferences_state;
    Locked<AuthData> auth_state;
};

CacheData cache_data_default();
AuthData auth_data_default();
Preferences preferences_default();

// Readers: the record, or the failure text.
shell::Result<CacheData> cache_data_from_json(Json const& value);
// The same reader for checked JSON text (shell::is_json_text): the result and
// every failure text are those of the reader above for the parsed text, but
// a cache in its usual form is read without parsing its tasks. Its sequences
// are brought to their compact form (shell::compact_json_text) as they are
// read, so cache_data_to_json writes them as it would the parsed reader's.
// The outline, when given, is that of the checked text the text is part of.
shell::Result<CacheData> cache_data_from_text(std::string_view text, shell::JsonOutline const* outline = nullptr);
shell::Result<AuthData> auth_data_from_json(Json const& value);
shell::Result<UserInfo> user_info_from_json(Json const& value);
shell::Result<Preferences> preferences_from_json(Json const& value);
shell::Result<GeneralPreferences> general_preferences_from_json(Json const& value);
shell::Result<ShortcutPreferences> shortcut_preferences_from_json(Json const& value);
shell::Result<NotificationPreferences> notification_preferences_from_json(Json const& value);
shell::Result<MenuBarPreferences> menu_bar_preferences_from_json(Json const& value);

// Writers: compact JSON, every key in declared order, absent fields as null.
std::string cache_data_to_json(CacheData const& cache);
std::string auth_data_to_json(AuthData const& auth);
std::string preferences_to_json(Preferences const& preferences);

}
