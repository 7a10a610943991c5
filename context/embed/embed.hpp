#pragma once

#include <string>
#include <vector>

namespace zorvik::embed {

// What a step did: a one-line summary for the build log, or the error that
// stops the build.
struct Outcome {
    std::string summary{};
    std::string error{};
};

Outcome embed_assets(std::string const& dist_dir, std::string const& out_file);
// Each entry is NAME=PATH.png; NAME becomes the accessor's name.
Outcome embed_icons(std::string const& out_file, std::vector<std::string> const& entries);
Outcome embed_grant(std::string const& capability_file, std::string const& out_file);

// Helpers shared by the steps.
std::string byte_array(std::string const& name, std::vector<unsigned char> const& bytes);
std::string string_literal(std::string const& text);
// Writes the text unless the file already holds exactly it. Gives an error text or "".
std::string write_if_changed(std::string const& path, std::string const& text);

}
