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

// Early return of a failed Result from the enclosing function; otherwise yields the value.
#define TAMSI_TRY(expression)                                              \
    __extension__({                                                        \
        auto&& tamsi_try_result = (expression);                            \
        if (!tamsi_try_result)                                             \
            return ::tamsi::failure(std::move(tamsi_try_result.error()));  \
        std::move(*tamsi_try_result);                                      \
    })

#define TAMSI_TRY_VOID(expression)                                         \
    do {                                                                   \
        auto&& tamsi_try_result = (expression);                            \
        if (!tamsi_try_result)                                             \
            return ::tamsi::failure(std::move(tamsi_try_result.error()));  \
    } while (false)
