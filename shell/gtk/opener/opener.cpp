// The shell's system opener on Linux: xdg-open, which hands the text to the
// desktop's default handler (the browser for web addresses).

#include "opener/opener_run.hpp"

#include <zorvik/shell/shell.hpp>

namespace zorvik::shell {

Status open_with_system(AppHandle, std::string const& text) { return services::open_with_xdg_open(text); }

}
