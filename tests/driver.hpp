#pragma once

// Runs the headless program on input lines and collects what it wrote.

#include <string>
#include <vector>

struct Transcript {
    std::vector<std::string> lines{};
    std::string standard_error{};
    int exit_code{-1};

    // The lines after the ready line.
    std::vector<std::string> after_ready() const;
    std::string const& ready() const;
};

// flags: the program's own arguments, for instance {"--fail", "build_tray"}.
Transcript run_driver(std::vector<std::string> const& input, std::vector<std::string> const& flags = {});

// A command call from the page of a window.
std::string call(
    int id, std::string const& command, std::string const& args = "{}", std::string const& window = "main");

// The line {"windows":true} answers for windows in the given states, each
// written with the attributes of its row in the window table.
struct WindowState {
    std::string label;
    bool visible;
    bool focused;
};
std::string windows_line(std::vector<WindowState> const& windows);

// Emission and answer lines as the program writes them.
std::string emit_line(std::string const& name, std::string const& payload, std::string const& to);
std::string ok_line(int id, std::string const& answer = "null");
std::string err_line(int id, std::string const& text_json);

inline constexpr char k_empty_auth[]
    = R"({"accessToken":null,"refreshToken":null,"expiresAt":null,"user":null,"isDemoMode":false})";
inline constexpr char k_empty_cache[] = R"({"taskLists":[],"tasks":{},"lastSync":0})";
inline constexpr char k_default_preferences[]
    = R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"Control+Option+Command+Space","toggleMainWindow":"Control+Option+Command+T"},"notifications":{"enabled":true},"menuBar":{"enabled":true,"showBadge":true,"badgeType":"today"}})";
inline constexpr char k_all_windows[] = R"(["main","tray"])";
