/*
 * Converts keyboard shortcuts between values and text. shortcut_to_text writes the set modifiers
 * in one fixed order and then the key name. parse_shortcut_text reads that text back and also
 * takes the aliases Ctrl, Alt, Cmd and Super and the form KeyA. Only Space, the letters A to Z and
 * the digits have names; any other key prints as Unknown, which does not parse.
 */
#include <array>

#include "app.hpp"

namespace zorvik::shell {

Shortcut make_shortcut(std::uint32_t modifier_flags, KeyCode key)
{
    // The third field packs the flags above the key: flags 2 with a key whose value is 7 give 2 *
    // 65536 + 7 = 131079.
    return Shortcut{modifier_flags, key, modifier_flags * 65536u + static_cast<std::uint32_t>(key)};
}

namespace {

struct ModifierName {
    std::uint32_t flag;
    char const* name;
};

constexpr std::array<ModifierName, 4> k_modifier_order{{
    {modifiers::control, "Control"},
    {modifiers::option, "Option"},
    {modifiers::command, "Command"},
    {modifiers::shift, "Shift"},
}};

std::string key_name(KeyCode key)
{
    auto const code = static_cast<int>(key);
    if (key == KeyCode::space)
        return "Space";
    // Letters and digits are found by their offset from key_a and digit0, which needs each run to
    // be contiguous in KeyCode.
    if (code >= static_cast<int>(KeyCode::key_a) && code <= static_cast<int>(KeyCode::key_z))
        return std::string(1, static_cast<char>('A' + code - static_cast<int>(KeyCode::key_a)));
    if (code >= static_cast<int>(KeyCode::digit0) && code <= static_cast<int>(KeyCode::digit9))
        return std::string(1, static_cast<char>('0' + code - static_cast<int>(KeyCode::digit0)));
    return "Unknown";
}

std::optional<KeyCode> key_of_name(std::string_view name)
{
    if (name == "Space")
        return KeyCode::space;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::key_a) + (name[0] - 'A'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::digit0) + (name[0] - '0'));
    // KeyA drops its prefix and names A; Key5 also parses, as the digit 5, while lowercase Keyz
    // does not.
    if (name.size() == 4 && name.starts_with("Key"))
        return key_of_name(name.substr(3));
    return std::nullopt;
}

std::optional<std::uint32_t> modifier_of_name(std::string_view name)
{
    if (name == "Control" || name == "Ctrl")
        return modifiers::control;
    if (name == "Option" || name == "Alt")
        return modifiers::option;
    if (name == "Command" || name == "Cmd" || name == "Super")
        return modifiers::command;
    if (name == "Shift")
        return modifiers::shift;
    return std::nullopt;
}

}

std::string shortcut_to_text(Shortcut const& shortcut)
{
    std::string text;
    for (auto const& modifier : k_modifier_order) {
        if (shortcut.modifiers & modifier.flag) {
            text += modifier.name;
            text += '+';
        }
    }
    return text + key_name(shortcut.key);
}

std::optional<Shortcut> parse_shortcut_text(std::string_view text)
{
    std::uint32_t flags = 0;
    // Every part before the last plus must be a modifier, and what remains is the key.
    // Ctrl+Shift+K gives control and shift with K, and a repeated modifier is merged. An empty
    // part, as in Ctrl++, fails the whole text.
    for (;;) {
        auto const plus = text.find('+');
        if (plus == std::string_view::npos)
            break;
        auto modifier = modifier_of_name(text.substr(0, plus));
        if (!modifier)
            return std::nullopt;
        flags |= *modifier;
        text.remove_prefix(plus + 1);
    }
    auto key = key_of_name(text);
    if (!key)
        return std::nullopt;
    return make_shortcut(flags, *key);
}

}
