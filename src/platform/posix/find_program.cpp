/*
 * Tries the folders of $PATH from left to right and stops at the first whose entry of that name
 * resolves to a regular file.
 */
#include "platform.hpp"

namespace tamsi {

std::optional<std::filesystem::path> find_program(Desktop const& desktop, FileReader const& files, std::string_view name)
{
    auto search_path = desktop.environment_variable("PATH");
    if (!search_path)
        return std::nullopt;
    std::string_view rest = *search_path;
    for (;;) {
        auto colon = rest.find(':');
        auto folder = rest.substr(0, colon);
        // Relative entries would make the result depend on the working folder.
        if (folder.starts_with('/')) {
            auto candidate = path_from_utf8(folder) / path_from_utf8(name);
            // Links are followed only for this check; the caller gets the path as joined, so a
            // link keeps its own name.
            if (auto found = files.canonical_path(candidate); found && found->kind == FileKind::RegularFile)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest = rest.substr(colon + 1);
    }
    return std::nullopt;
}

}
