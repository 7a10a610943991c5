/*
 * Turns data into C++ source text for the embedding steps: bytes become a hex array initializer
 * and text becomes a quoted literal. A generated file is replaced only when its text differs.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "embed.hpp"

namespace zorvik::embed {

std::string byte_array(std::string const& name, std::vector<unsigned char> const& bytes)
{
    std::string out = "alignas(16) constexpr std::uint8_t " + name + "[] = {";
    static char const digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A new indented line starts every 24 bytes, so 50 bytes give lines of 24, 24 and 2
        // values.
        out += (i % 24 == 0) ? "\n    " : "";
        out += "0x";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        out += ',';
    }
    // An empty file still needs one element; its recorded size says 0.
    if (bytes.empty())
        out += "0";
    out += "\n};\n";
    return out;
}

std::string string_literal(std::string const& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            // Always three octal digits, so a digit that follows cannot join the escape: a newline
            // byte becomes \012.
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string write_if_changed(std::string const& path, std::string const& text)
{
    {
        std::ifstream existing(path, std::ios::binary);
        if (existing) {
            std::ostringstream held;
            held << existing.rdbuf();
            // Equal text returns before any write, so the file's timestamp stays and the compiler
            // is not run again.
            if (held.str() == text)
                return "";
        }
    }
    // The text goes to a sibling .tmp file that is then renamed over the path, so a failed write
    // leaves the old file in place.
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return "cannot write " + temporary;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return "cannot replace " + path;
    return "";
}

}
