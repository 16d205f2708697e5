/*
 * Gives tests an app data folder they may fill, either by emptying the program's folder under Wine
 * or by setting XDG_DATA_HOME for as long as the object lives.
 */
#include "app_data_home.hpp"
#include "scripted_platform.hpp"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#endif

namespace tamsi::testing {

#ifdef _WIN32
namespace {

void clear(std::filesystem::path const& folder)
{
    // With an error code, remove_all does not throw on file system errors, which matters in the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

}

AppDataHome::AppDataHome()
{
    if (!running_under_wine())
        return;
    wchar_t* folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        m_path = folder;
    CoTaskMemFree(folder);
    if (!m_path.empty())
        clear(app_folder());
}

AppDataHome::~AppDataHome()
{
    if (!m_path.empty())
        clear(app_folder());
}
#else
// m_folder is declared before m_path, so the folder exists when its path is taken.
AppDataHome::AppDataHome()
    : m_folder(std::in_place)
    , m_path(m_folder->path())
{
    ::setenv("XDG_DATA_HOME", m_path.c_str(), 1);
}

AppDataHome::~AppDataHome()
{
    ::unsetenv("XDG_DATA_HOME");
}
#endif

}
