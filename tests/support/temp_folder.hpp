#pragma once

#include "platform.hpp"

#include <filesystem>
#include <string>

namespace tamsi::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void write_text_file(std::filesystem::path const& path, std::string const& text);
std::string read_text_file(std::filesystem::path const& path);

// The native platform with its app data folder moved into a test folder; everything else is real.
class TestPlatform : public Platform {
public:
    explicit TestPlatform(std::filesystem::path app_data)
        : m_app_data(std::move(app_data))
        , m_native(make_native_platform())
    {
    }

    Result<std::filesystem::path> app_data_folder() const override
    {
        if (!m_app_data_error.empty())
            return failure(m_app_data_error);
        return m_app_data;
    }
    Result<std::string> read_file(std::filesystem::path const& path) const override { return m_native->read_file(path); }
    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        return m_native->write_file_durably(path, bytes);
    }

    void set_app_data_error(std::string error) { m_app_data_error = std::move(error); }

private:
    std::filesystem::path m_app_data;
    std::string m_app_data_error;
    std::unique_ptr<Platform> m_native;
};

}
