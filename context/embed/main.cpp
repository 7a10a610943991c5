// The embedding build step. It turns what the build made or keeps as data into
// C++ sources that are compiled into the program:
//
//   zorvik-embed assets DIST OUT.cpp     every file under DIST, Brotli-compressed
//   zorvik-embed icons OUT.cpp NAME=PNG… icons decoded to raw RGBA pixels
//   zorvik-embed grant CAPABILITY OUT.cpp the capability file resolved into the grant
//
// Each command writes OUT.cpp only when its text changed, so an unchanged input
// never makes the compiler run again. It exits non-zero with a message on the
// first problem, which fails the build.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "embed.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "usage: zorvik-embed assets DIST OUT | icons OUT NAME=PNG... | grant CAPABILITY OUT\n";
        return 2;
    }
    zorvik::embed::Outcome outcome;
    std::string const& command = args[0];
    if (command == "assets" && args.size() == 3)
        outcome = zorvik::embed::embed_assets(args[1], args[2]);
    else if (command == "icons" && args.size() >= 3)
        outcome = zorvik::embed::embed_icons(args[1], {args.begin() + 2, args.end()});
    else if (command == "grant" && args.size() == 3)
        outcome = zorvik::embed::embed_grant(args[1], args[2]);
    else {
        std::cerr << "zorvik-embed: unknown command or wrong arguments: " << command << '\n';
        return 2;
    }
    if (!outcome.error.empty()) {
        std::cerr << "zorvik-embed " << command << ": " << outcome.error << '\n';
        return 1;
    }
    if (!outcome.summary.empty())
        std::cout << "zorvik-embed " << command << ": " << outcome.summary << '\n';
    return 0;
}
