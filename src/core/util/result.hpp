#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace tamsi {

// Every back-end operation answers with its value or one finished, user-facing error text.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string text)
{
    return std::unexpected<std::string>(std::move(text));
}

// The operating system's description of an error followed by " (os error N)".
std::string os_error_text(std::error_code const& error);
std::string os_error_text(int code);

}

// Early return of a failed Result from the enclosing function; otherwise yields the value. Each
// use gets its own variable name, so uses nest (inside a lambda in another use) without shadowing.
#define TAMSI_TRY(expression) TAMSI_TRY_NAMED(expression, TAMSI_TRY_CONCAT(tamsi_try_result_, __COUNTER__))
#define TAMSI_TRY_VOID(expression) TAMSI_TRY_VOID_NAMED(expression, TAMSI_TRY_CONCAT(tamsi_try_result_, __COUNTER__))

#define TAMSI_TRY_CONCAT_PARTS(a, b) a##b
#define TAMSI_TRY_CONCAT(a, b) TAMSI_TRY_CONCAT_PARTS(a, b)

#define TAMSI_TRY_NAMED(expression, name)                       \
    __extension__({                                             \
        auto&& name = (expression);                             \
        if (!name)                                              \
            return ::tamsi::failure(std::move(name.error()));   \
        std::move(*name);                                       \
    })

#define TAMSI_TRY_VOID_NAMED(expression, name)                  \
    do {                                                        \
        auto&& name = (expression);                             \
        if (!name)                                              \
            return ::tamsi::failure(std::move(name.error()));   \
    } while (false)
