#pragma once

// Failures that a caller can handle travel as values: an operation gives
// either its value or an Error carrying a text meant for people (and, for
// commands, for the page that made the call). Exceptions are kept for broken
// invariants and never cross the command channel or a GLib callback.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zorvik::shell {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_value(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value()
    {
        assert(ok());
        return std::get<0>(m_value);
    }
    T const& value() const
    {
        assert(ok());
        return std::get<0>(m_value);
    }
    T& operator*() { return value(); }
    T const& operator*() const { return value(); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }

    Error const& error() const
    {
        assert(!ok());
        return std::get<1>(m_value);
    }

private:
    std::variant<T, Error> m_value;
};

// The result of an operation that yields nothing but may fail.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error)
        : m_error(std::move(error))
    {
    }

    static Status success() { return Status{}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    Error const& error() const
    {
        assert(!ok());
        return *m_error;
    }

private:
    std::optional<Error> m_error{};
};

}
