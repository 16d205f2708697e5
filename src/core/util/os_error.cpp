/*
 * Words a system error as its message followed by its number in parentheses.
 */
#include "result.hpp"

namespace tamsi {

std::string os_error_text(std::error_code const& error)
{
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string os_error_text(int code)
{
    return os_error_text(std::error_code(code, std::system_category()));
}

}
