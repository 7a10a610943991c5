// Reads one JSON string a line on standard input and writes, a line each, how
// the program's URL reader takes it: whether it is a URL, its text form, its
// scheme, host, port and path, and where it stands to the sign-in callback.
// url_reader_differential.mjs compares this with node's URL.

#include <iostream>
#include <string>

#include <zorvik/shell/json.hpp>

#include "url_reader.hpp"
#include "urls.hpp"

int main()
{
    using zorvik::shell::Json;
    std::string line;
    while (std::getline(std::cin, line)) {
        auto input = Json::parse(line, nullptr, false);
        if (!input.is_string()) {
            std::cerr << "not a JSON string: " << line << "\n";
            return 2;
        }
        auto const text = input.get<std::string>();
        Json out = Json::object();
        auto url = zorvik::read_url(text);
        auto href = zorvik::url_to_text(text);
        out["ok"] = url.has_value();
        if (url) {
            out["href"] = href ? Json(*href) : Json(nullptr);
            out["scheme"] = url->scheme;
            out["host"] = url->host.value_or("");
            out["port"] = url->port ? std::to_string(*url->port) : "";
            out["path"] = zorvik::url_pathname(*url);
        }
        switch (zorvik::callback_form(text)) {
        case zorvik::CallbackForm::other:
            out["form"] = "other";
            break;
        case zorvik::CallbackForm::callback:
            out["form"] = "callback";
            break;
        case zorvik::CallbackForm::lookalike:
            out["form"] = "lookalike";
            break;
        }
        std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    }
    return 0;
}
