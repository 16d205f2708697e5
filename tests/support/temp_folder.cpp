/*
 * Makes and removes throwaway folders and reads, writes and lists files for the tests. The
 * constructor draws random names until it has created a folder itself; the destructor loosens
 * permissions before it deletes, and reports no errors. Reading and writing use binary mode, so
 * bytes such as CR LF pass unchanged.
 */
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace tamsi::testing {

TempFolder::TempFolder()
{
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    // create_directory gives false for a folder that is already there, so another name is drawn
    // and two objects never share one; other errors throw.
    do {
        m_path = base / ("tamsi-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(m_path));
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error); !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path real_packs_folder()
{
    char const* folder = std::getenv("TAMSI_REAL_PACKS");
    return folder ? std::filesystem::path(folder) : std::filesystem::path(TAMSI_REAL_PACKS_DEFAULT);
}

// ASSERT_TRUE leaves only this function: the calling test runs on after a failed write.
void write_text_file(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << path;
}

std::string read_text_file(std::filesystem::path const& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> entry_names(std::filesystem::path const& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

}
