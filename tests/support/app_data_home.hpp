#pragma once

#include "temp_folder.hpp"

#include <filesystem>
#include <optional>

namespace tamsi::testing {

// The folder in which the native platform finds the app data folder, for tests of whole commands
// that take the native platform. On POSIX systems a fresh temporary folder named by $XDG_DATA_HOME;
// on Windows the roaming AppData folder of the Wine prefix the tests run in (a prefix of the build
// folder's own), with the program's folder emptied before and after. Outside Wine there is no
// folder to give (a real user's library would be at stake): `path` is then empty and the test skips.
class AppDataHome {
public:
    AppDataHome();
    ~AppDataHome();
    AppDataHome(AppDataHome const&) = delete;
    AppDataHome& operator=(AppDataHome const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    // The program's own folder inside it.
    std::filesystem::path app_folder() const { return m_path / APPLICATION_IDENTIFIER; }

private:
    std::optional<TempFolder> m_folder;
    std::filesystem::path m_path;
};

// Skips the test when the system gives no throwaway app data home.
#define TAMSI_REQUIRE_APP_DATA_HOME(home) \
    if ((home).path().empty())            \
    GTEST_SKIP() << "the app data folder is the user's own outside Wine"

}
