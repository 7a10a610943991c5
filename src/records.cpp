// Defaults, readers and writers of the records. Every reader follows the
// same rules: an object is matched key by key (unknown keys skipped, the
// first faulty member or the first missing required field ends the read), a
// list gives the fields in declared order, anything else is refused.

#include <charconv>
#include <functional>
#include <limits>
#include <random>
#include <span>

#include "records.hpp"

namespace zorvik {

using shell::append_json_string;
using shell::invalid_type_text;
using shell::make_error;
using shell::Result;

// Folds each byte of the key into a 64-bit state by xor then multiply, starting from the seed
// mixed into a fixed start value; the closing shifts and multiplies spread the seed's effect, so
// the same key lands in different buckets under different seeds.
std::size_t SeededHash::operator()(std::string const& key) const
{
    std::uint64_t hash = seed ^ 0xcbf29ce484222325ull;
    for (unsigned char byte : key) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    // A final mix, so that the seed reaches every bit the buckets use.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    // Where size_t is narrower than 64 bits the cast keeps only the low bits, which the final mix
    // has already stirred.
    return static_cast<std::size_t>(hash);
}

// Each map gets its own seed from two draws of a per-thread random_device, the first shifted into
// the high half; the device is static thread_local, so it is opened once per thread rather than
// once per map.
TasksMap new_tasks_map()
{
    static thread_local std::random_device device;
    std::uint64_t const seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // A bucket count of zero leaves the starting size to the container; the seed travels in the
    // hasher argument.
    return TasksMap(0, SeededHash{seed});
}

// The "[]" is spliced into the output by cache_data_to_json as it stands, so it must stay valid
// compact JSON text, the same form read_list_text stores.
CacheData cache_data_default() { return CacheData{"[]", new_tasks_map(), 0}; }

// The same value-initialised record that read_record starts from before it fills any field.
AuthData auth_data_default() { return AuthData{}; }

// These are what preferences_reset stores and what preferences_get answers until a page sets its
// own; the order of values follows each sub-record's declared field order.
Preferences preferences_default()
{
    return Preferences{
        GeneralPreferences{"en", "system", false},
        ShortcutPreferences{"Control+Option+Command+Space", "Control+Option+Command+T"},
        NotificationPreferences{true},
        MenuBarPreferences{true, true, "today"},
    };
}

namespace {

// A field's reader: stores the value into the record or gives the failure.
template<typename T>
using FieldReader = std::function<std::optional<std::string>(Json const&, T&)>;

// The required flag is consulted only for the object form; the array form reads every field by
// position whatever the flag says.
template<typename T>
struct FieldSpec {
    char const* key;
    bool required;
    FieldReader<T> read;
};

// Object form: each member's key is compared with every spec, unknown keys are skipped and a known
// key seen twice fails even for an optional field. For UserInfo, {"name":"a","x":1} skips x, reads
// name and then fails with "missing field `email`". A reader's failure text is passed up
// unchanged.
template<typename T>
Result<T> read_record(Json const& value, std::string const& name, std::span<FieldSpec<T> const> fields)
{
    // Fields that are never given keep their T{} values; every failure returns an error, so a
    // partly filled record never reaches the caller.
    T record{};
    if (value.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (auto const& [key, member] : value.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].key)
                    continue;
                if (seen[i])
                    return make_error("duplicate field `" + key + "`");
                seen[i] = true;
                if (auto failure = fields[i].read(member, record))
                    return make_error(*failure);
            }
        }
        // The missing-field check runs only after every member has been read, so a faulty member
        // earlier in the object is reported ahead of any missing field.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i])
                return make_error(std::string("missing field `") + fields[i].key + "`");
        return record;
    }
    // Array form: fields are taken by position. For UserInfo's three fields, a two-element array
    // fails at i=2 with "invalid length 2, expected struct UserInfo with 3 elements", while a
    // four-element array reads all three fields and then fails with "invalid length 4, expected
    // fewer elements in array".
    if (value.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size()) {
                auto const count = std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements");
                return make_error(
                    "invalid length " + std::to_string(i) + ", expected struct " + name + " with " + count);
            }
            if (auto failure = fields[i].read(value.at(i), record))
                return make_error(*failure);
        }
        if (value.size() > fields.size())
            return make_error("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        return record;
    }
    // Strings, numbers, booleans and null are all refused with the shell's type text naming the
    // struct.
    return make_error(invalid_type_text(value, "struct " + name));
}

// Only JSON strings are accepted; a number or boolean is not converted into text.
std::optional<std::string> read_text(Json const& value, std::string& out)
{
    if (!value.is_string())
        return invalid_type_text(value, "a string");
    out = value.get<std::string>();
    return std::nullopt;
}

// Null clears the field; any other non-string fails with read_text's "a string" text. An absent
// key never reaches this reader, so the field keeps its T{} value.
std::optional<std::string> read_optional_text(Json const& value, std::optional<std::string>& out)
{
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (auto failure = read_text(value, text))
        return failure;
    out = std::move(text);
    return std::nullopt;
}

// Strict: 0 and 1 are refused, just as "true" in quotes is.
std::optional<std::string> read_bool(Json const& value, bool& out)
{
    if (!value.is_boolean())
        return invalid_type_text(value, "a boolean");
    out = value.get<bool>();
    return std::nullopt;
}

// The unsigned case is checked first so a large non-negative value is range-checked rather than
// converted straight to i64; 9223372036854775808 fails here, while a fraction such as 1.5 passes
// neither test and gets the i64 type text.
std::optional<std::string> read_i64(Json const& value, std::int64_t& out)
{
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return "invalid value: integer `" + std::to_string(number) + "`, expected i64";
        out = static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return std::nullopt;
    }
    return invalid_type_text(value, "i64");
}

// Null clears; otherwise the same rules and failure texts as read_i64.
std::optional<std::string> read_optional_i64(Json const& value, std::optional<std::int64_t>& out)
{
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::int64_t number = 0;
    if (auto failure = read_i64(value, number))
        return failure;
    out = number;
    return std::nullopt;
}

// A sequence of the cache, kept as its compact text.
std::optional<std::string> read_list_text(Json const& value, std::string& out)
{
    // Only the outer value must be an array; its elements are not checked, and the list is kept as
    // text rather than as a parsed tree.
    if (!value.is_array())
        return invalid_type_text(value, "a sequence");
    out = shell::write_compact_json(value);
    return std::nullopt;
}

// The map is built apart and moved into out only once every entry has read, so a failure at any
// entry leaves out as it was.
std::optional<std::string> read_tasks_map(Json const& value, TasksMap& out)
{
    if (!value.is_object())
        return invalid_type_text(value, "a map");
    // A fresh seed for each map that is read, rather than reusing the hasher of the map being
    // replaced.
    TasksMap map = new_tasks_map();
    for (auto const& [key, member] : value.items()) {
        std::string list;
        if (auto failure = read_list_text(member, list))
            return failure;
        map.insert_or_assign(key, std::move(list));
    }
    out = std::move(map);
    return std::nullopt;
}

template<typename Record, typename Field>
using Member = Field Record::*;

// The member pointer is captured by value, so the spec stays usable from the static field arrays
// for the life of the process.
template<typename Record>
FieldSpec<Record> text_field(char const* key, Member<Record, std::string> member)
{
    return {key, true, [member](Json const& v, Record& r) { return read_text(v, r.*member); }};
}

template<typename Record>
FieldSpec<Record> bool_field(char const* key, Member<Record, bool> member)
{
    return {key, true, [member](Json const& v, Record& r) { return read_bool(v, r.*member); }};
}

// The sub-record's own error text is returned with no path in front, so a missing `theme` inside
// general reads "missing field `theme`" exactly as a top-level miss would; a successful read
// replaces the whole sub-record.
template<typename Record, typename Field>
FieldSpec<Record> nested_field(char const* key, Member<Record, Field> member, Result<Field> (*reader)(Json const&))
{
    return {key, true, [member, reader](Json const& v, Record& r) -> std::optional<std::string> {
                auto read = reader(v);
                if (!read)
                    return read.error().message;
                r.*member = std::move(*read);
                return std::nullopt;
            }};
}

}

// All three fields are required; the static spec array is built on the first call and reused by
// every later call.
Result<CacheData> cache_data_from_json(Json const& value)
{
    static FieldSpec<CacheData> const fields[] = {
        {"taskLists", true, [](Json const& v, CacheData& r) { return read_list_text(v, r.task_lists); }},
        {"tasks", true, [](Json const& v, CacheData& r) { return read_tasks_map(v, r.tasks); }},
        {"lastSync", true, [](Json const& v, CacheData& r) { return read_i64(v, r.last_sync); }},
    };
    return read_record<CacheData>(value, "CacheData", fields);
}

namespace {

// A whole number in plain digits that fits i64; anything else (a fraction,
// an exponent, a larger number) is left to the parsed reader.
std::optional<std::int64_t> plain_i64(std::string_view text)
{
    // from_chars takes an optional leading minus but no plus sign or spaces, and the whole text
    // must be consumed: "1700" gives 1700, "-5" gives -5, "1e3" stops at the e and
    // "99999999999999999999" is out of range, so both give nothing.
    std::int64_t number = 0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The usual form of a cache: an object with each field once, sequences where
// sequences belong and a plain lastSync. Nothing for any other text, which
// the parsed reader then reads, so that its rules and texts hold unchanged.
std::optional<CacheData> cache_data_in_usual_form(std::string_view text, shell::JsonOutline const* outline)
{
    auto members = shell::json_object_members(text, outline);
    if (!members)
        return std::nullopt;
    std::optional<std::string_view> lists, tasks, last_sync;
    for (auto const& member : *members) {
        // Only the three known keys are tracked; any other key is skipped, as read_record skips
        // it.
        auto* field = member.key == "taskLists" ? &lists
            : member.key == "tasks"             ? &tasks
            : member.key == "lastSync"          ? &last_sync
                                                : nullptr;
        if (!field)
            continue;
        // A known key met a second time drops to the parsed path, where read_record reports it as
        // a duplicate field.
        if (*field)
            return std::nullopt;
        *field = member.value;
    }
    // taskLists must open with '[' to count as a sequence; a tasks value that is not an object
    // already makes json_object_members give nothing.
    if (!lists || !tasks || !last_sync || lists->front() != '[')
        return std::nullopt;
    // A lastSync written as 1.7e12, 1.5 or a number too large for i64 leaves the fast path, and
    // read_i64's rules then decide.
    auto number = plain_i64(*last_sync);
    auto entries = shell::json_object_members(*tasks, outline);
    if (!number || !entries)
        return std::nullopt;
    // An entry whose value is not a sequence sends the whole text to the parsed reader, which
    // gives the "a sequence" failure.
    for (auto const& entry : *entries)
        if (entry.value.front() != '[')
            return std::nullopt;
    // Each sequence is stored in the form cache_data_to_json writes, so that
    // the record answers the same text whichever way it came in.
    CacheData cache{shell::compact_json_text(*lists), new_tasks_map(), *number};
    cache.tasks.reserve(entries->size());
    // A list id written twice keeps its last sequence, as a parse does.
    for (auto& entry : *entries)
        cache.tasks.insert_or_assign(std::move(entry.key), shell::compact_json_text(entry.value));
    return cache;
}

}

// The fast path is tried first and the parse runs only when it gives nothing; a text that fails to
// parse yields just "invalid JSON text". The outline pointer may be null.
Result<CacheData> cache_data_from_text(std::string_view text, shell::JsonOutline const* outline)
{
    if (auto cache = cache_data_in_usual_form(text, outline))
        return std::move(*cache);
    auto value = shell::parse_json_text(text);
    if (!value)
        return make_error("invalid JSON text");
    return cache_data_from_json(*value);
}

// picture alone is optional: absent or null leaves it empty, while email and name must both be
// strings.
Result<UserInfo> user_info_from_json(Json const& value)
{
    static FieldSpec<UserInfo> const fields[] = {
        text_field<UserInfo>("email", &UserInfo::email),
        text_field<UserInfo>("name", &UserInfo::name),
        {"picture", false, [](Json const& v, UserInfo& r) { return read_optional_text(v, r.picture); }},
    };
    return read_record<UserInfo>(value, "UserInfo", fields);
}

// Every field except isDemoMode is optional, so {} fails with "missing field `isDemoMode`" and
// {"isDemoMode":false} reads as a signed-out record.
Result<AuthData> auth_data_from_json(Json const& value)
{
    static FieldSpec<AuthData> const fields[] = {
        {"accessToken", false, [](Json const& v, AuthData& r) { return read_optional_text(v, r.access_token); }},
        {"refreshToken", false, [](Json const& v, AuthData& r) { return read_optional_text(v, r.refresh_token); }},
        {"expiresAt", false, [](Json const& v, AuthData& r) { return read_optional_i64(v, r.expires_at); }},
        {"user", false,
            [](Json const& v, AuthData& r) -> std::optional<std::string> {
                // A null user clears it; anything else must be a full UserInfo, and that reader's
                // failure text is passed up unchanged.
                if (v.is_null()) {
                    r.user.reset();
                    return std::nullopt;
                }
                auto user = user_info_from_json(v);
                if (!user)
                    return user.error().message;
                r.user = std::move(*user);
                return std::nullopt;
            }},
        bool_field<AuthData>("isDemoMode", &AuthData::is_demo_mode),
    };
    return read_record<AuthData>(value, "AuthData", fields);
}

Result<GeneralPreferences> general_preferences_from_json(Json const& value)
{
    static FieldSpec<GeneralPreferences> const fields[] = {
        text_field<GeneralPreferences>("language", &GeneralPreferences::language),
        text_field<GeneralPreferences>("theme", &GeneralPreferences::theme),
        bool_field<GeneralPreferences>("launchAtLogin", &GeneralPreferences::launch_at_login),
    };
    return read_record<GeneralPreferences>(value, "GeneralPreferences", fields);
}

Result<ShortcutPreferences> shortcut_preferences_from_json(Json const& value)
{
    static FieldSpec<ShortcutPreferences> const fields[] = {
        text_field<ShortcutPreferences>("quickAdd", &ShortcutPreferences::quick_add),
        text_field<ShortcutPreferences>("toggleMainWindow", &ShortcutPreferences::toggle_main_window),
    };
    return read_record<ShortcutPreferences>(value, "ShortcutPreferences", fields);
}

Result<NotificationPreferences> notification_preferences_from_json(Json const& value)
{
    static FieldSpec<NotificationPreferences> const fields[] = {
        bool_field<NotificationPreferences>("enabled", &NotificationPreferences::enabled),
    };
    return read_record<NotificationPreferences>(value, "NotificationPreferences", fields);
}

Result<MenuBarPreferences> menu_bar_preferences_from_json(Json const& value)
{
    static FieldSpec<MenuBarPreferences> const fields[] = {
        bool_field<MenuBarPreferences>("enabled", &MenuBarPreferences::enabled),
        bool_field<MenuBarPreferences>("showBadge", &MenuBarPreferences::show_badge),
        text_field<MenuBarPreferences>("badgeType", &MenuBarPreferences::badge_type),
    };
    return read_record<MenuBarPreferences>(value, "MenuBarPreferences", fields);
}

// All four sections are required, and each section's fields are required too, so a partial
// preferences object is refused outright.
Result<Preferences> preferences_from_json(Json const& value)
{
    static FieldSpec<Preferences> const fields[] = {
        nested_field<Preferences, GeneralPreferences>("general", &Preferences::general, general_preferences_from_json),
        nested_field<Preferences, ShortcutPreferences>(
            "shortcuts", &Preferences::shortcuts, shortcut_preferences_from_json),
        nested_field<Preferences, NotificationPreferences>(
            "notifications", &Preferences::notifications, notification_preferences_from_json),
        nested_field<Preferences, MenuBarPreferences>(
            "menuBar", &Preferences::menu_bar, menu_bar_preferences_from_json),
    };
    return read_record<Preferences>(value, "Preferences", fields);
}

namespace {

// Builds one JSON object member by member, keys in the order written.
class ObjectWriter {
public:
    // The constructor writes '{' and the destructor writes '}', so the object closes only when the
    // writer leaves scope; each caller wraps it in a block so that brace lands before out is
    // returned.
    explicit ObjectWriter(std::string& out)
        : m_out(out)
    {
        m_out.push_back('{');
    }
    ~ObjectWriter() { m_out.push_back('}'); }

    // A comma goes before every key but the first; the returned string lets the caller append the
    // value raw, and exactly one value must follow or the text breaks.
    std::string& key(char const* name)
    {
        if (!m_first)
            m_out.push_back(',');
        m_first = false;
        append_json_string(m_out, name);
        m_out.push_back(':');
        return m_out;
    }

    void text(char const* name, std::string const& value) { append_json_string(key(name), value); }
    void optional_text(char const* name, std::optional<std::string> const& value)
    {
        if (value)
            text(name, *value);
        else
            key(name) += "null";
    }
    void boolean(char const* name, bool value) { key(name) += value ? "true" : "false"; }
    // Written as plain decimal digits, so lastSync 0 becomes "lastSync":0.
    void integer(char const* name, std::int64_t value) { key(name) += std::to_string(value); }

private:
    std::string& m_out;
    bool m_first{true};
};

}

// The reserve is an estimate: the taskLists length plus 64 for the keys and braces, plus each id
// and list with 8 for quotes, colon and comma. The lists are already compact text and go in raw;
// only the ids are escaped. An empty default cache writes
// {"taskLists":[],"tasks":{},"lastSync":0}.
std::string cache_data_to_json(CacheData const& cache)
{
    std::string out;
    std::size_t size = cache.task_lists.size() + 64;
    for (auto const& [list_id, list] : cache.tasks)
        size += list_id.size() + list.size() + 8;
    out.reserve(size);
    {
        ObjectWriter object(out);
        object.key("taskLists") += cache.task_lists;
        auto& tasks = object.key("tasks");
        tasks.push_back('{');
        bool first = true;
        // Entries follow the map's iteration order, which depends on its seed, so two caches
        // holding the same lists may write them in different orders.
        for (auto const& [list_id, list] : cache.tasks) {
            if (!first)
                tasks.push_back(',');
            first = false;
            append_json_string(tasks, list_id);
            tasks.push_back(':');
            tasks += list;
        }
        tasks.push_back('}');
        object.integer("lastSync", cache.last_sync);
    }
    return out;
}

// Absent optionals are written as null rather than left out, so every key is always present and
// auth_data_from_json reads the text back to the same record.
std::string auth_data_to_json(AuthData const& auth)
{
    std::string out;
    {
        ObjectWriter object(out);
        object.optional_text("accessToken", auth.access_token);
        object.optional_text("refreshToken", auth.refresh_token);
        if (auth.expires_at)
            object.integer("expiresAt", *auth.expires_at);
        else
            object.key("expiresAt") += "null";
        auto& user = object.key("user");
        if (auth.user) {
            // A nested writer on the same string: its block closes the user object before
            // isDemoMode's key adds its comma.
            ObjectWriter fields(user);
            fields.text("email", auth.user->email);
            fields.text("name", auth.user->name);
            fields.optional_text("picture", auth.user->picture);
        } else {
            user += "null";
        }
        object.boolean("isDemoMode", auth.is_demo_mode);
    }
    return out;
}

// Each section gets its own block, so its closing brace is written before the next key's comma.
std::string preferences_to_json(Preferences const& preferences)
{
    std::string out;
    {
        ObjectWriter object(out);
        {
            ObjectWriter general(object.key("general"));
            general.text("language", preferences.general.language);
            general.text("theme", preferences.general.theme);
            general.boolean("launchAtLogin", preferences.general.launch_at_login);
        }
        {
            ObjectWriter shortcuts(object.key("shortcuts"));
            shortcuts.text("quickAdd", preferences.shortcuts.quick_add);
            shortcuts.text("toggleMainWindow", preferences.shortcuts.toggle_main_window);
        }
        {
            ObjectWriter notifications(object.key("notifications"));
            notifications.boolean("enabled", preferences.notifications.enabled);
        }
        {
            ObjectWriter menu_bar(object.key("menuBar"));
            menu_bar.boolean("enabled", preferences.menu_bar.enabled);
            menu_bar.boolean("showBadge", preferences.menu_bar.show_badge);
            menu_bar.text("badgeType", preferences.menu_bar.badge_type);
        }
    }
    return out;
}

}
