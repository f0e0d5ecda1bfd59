// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace mv {

// A value or an error message: what file, INI and parse functions return.
template <class T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    static Result fail(std::string message)
    {
        Result r;
        r.m_error = std::move(message);
        return r;
    }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const &
    {
        if (!m_value)
            throw std::logic_error("Result has no value: " + m_error);
        return *m_value;
    }
    T &&value() &&
    {
        if (!m_value)
            throw std::logic_error("Result has no value: " + m_error);
        return std::move(*m_value);
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const std::string &error() const { return m_error; }

private:
    Result() = default;
    std::optional<T> m_value;
    std::string m_error;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    // err: the system's error number of the failure, when one caused it.
    static Result fail(std::string message, int err = 0)
    {
        Result r;
        r.m_failed = true;
        r.m_error = std::move(message);
        r.m_errno = err;
        return r;
    }
    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return m_error; }
    int errorNumber() const { return m_errno; } // 0 when unknown

private:
    bool m_failed = false;
    std::string m_error;
    int m_errno = 0;
};

using Status = Result<void>;

} // namespace mv
