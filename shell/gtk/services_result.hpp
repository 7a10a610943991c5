#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zorvik::services {

// A value or the text of the failure that prevented it. The system services
// report every failure a caller can act on this way, so that no exception ever
// crosses a GLib callback or a worker thread's answer.
template <typename T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failure(std::string text) { return Outcome(std::in_place_index<1>, std::move(text)); }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T const& value() const& { return std::get<0>(m_value); }
    T& value() & { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    std::string const& error() const { return std::get<1>(m_value); }

private:
    template <std::size_t I, typename V>
    Outcome(std::in_place_index_t<I> index, V&& v) : m_value(index, std::forward<V>(v)) {}
    std::variant<T, std::string> m_value;
};

struct Done {};

inline Outcome<Done> done() { return Outcome<Done>::success(Done{}); }
inline Outcome<Done> failed(std::string text) { return Outcome<Done>::failure(std::move(text)); }

}
