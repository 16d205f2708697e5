#include "gio_settings_store.hpp"

#include <stdexcept>
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tamsi {

namespace {

constexpr char const SCHEMA[] = "tamsi.test";

// GSettings in a folder of its own: the keyfile backend under a private config folder, and only the
// test's schemas installed. The real gsettings tool, run in the same environment, is the witness.
SettingsStore const& loaded_store()
{
    auto const* store = gio_settings_store();
    if (!store)
        throw std::runtime_error("GIO's library could not be loaded");
    return *store;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest()
    {
        auto schemas = m_folder.path() / "schemas";
        std::filesystem::create_directories(schemas);
        std::filesystem::create_directories(m_folder.path() / "no-data");
        std::filesystem::copy(TAMSI_STORE_SCHEMAS, schemas, std::filesystem::copy_options::recursive);
        EXPECT_EQ(std::system(("glib-compile-schemas '" + schemas.string() + "'").c_str()), 0);
        ::setenv("HOME", m_folder.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folder.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_folder.path() / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (m_folder.path() / "no-data").c_str(), 1);
        ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    }

    std::filesystem::path keyfile() const { return m_folder.path() / "config" / "glib-2.0" / "settings" / "keyfile"; }

    static std::string gsettings(std::string const& arguments)
    {
        std::string output;
        FILE* pipe = ::popen(("/usr/bin/gsettings " + arguments + " 2>&1").c_str(), "r");
        std::array<char, 4096> buffer;
        while (std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), count);
        ::pclose(pipe);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    // GIO is installed wherever these tests run: a store that cannot load it is a fault here.
    SettingsStore const& m_store { loaded_store() };
    testing::TempFolder m_folder;
};

}

// What is put is what gsettings then reads, in the text gsettings prints; a reset leaves the key
// unset again, its default read back.
TEST_F(SettingsStoreTest, ValuesGoInAndComeBackAsGsettingsPrintsThem)
{
    struct Case {
        char const* key;
        std::string value;
        std::string printed;
        std::string printed_default;
    };
    Case const cases[] = {
        { "name", "'Bibata Modern'", "'Bibata Modern'", "'none'" },
        { "name", "'it\\'s'", "\"it's\"", "'none'" },
        { "size", "48", "48", "24" },
        { "count", "uint32 7", "uint32 7", "uint32 300" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.key + (" " + test.value));
        EXPECT_TRUE(m_store.has_key(SCHEMA, test.key));
        EXPECT_EQ(m_store.value(SCHEMA, test.key).value(), test.printed_default);
        EXPECT_FALSE(m_store.set_by_user(SCHEMA, test.key).value());

        ASSERT_TRUE(m_store.put(SCHEMA, test.key, test.value)) << m_store.put(SCHEMA, test.key, test.value).error();
        EXPECT_EQ(gsettings(std::string("get tamsi.test ") + test.key), test.printed);
        EXPECT_EQ(m_store.value(SCHEMA, test.key).value(), test.printed);
        EXPECT_TRUE(m_store.set_by_user(SCHEMA, test.key).value());

        ASSERT_TRUE(m_store.put(SCHEMA, test.key, std::nullopt));
        EXPECT_FALSE(m_store.set_by_user(SCHEMA, test.key).value());
        EXPECT_EQ(testing::read_text_file(keyfile()).find(std::string(test.key) + "="), std::string::npos);
        EXPECT_EQ(gsettings(std::string("get tamsi.test ") + test.key), test.printed_default);
    }
}

// A schema or key that is not installed is not there: nothing read, nothing written, no error.
TEST_F(SettingsStoreTest, ASchemaOrKeyNotInstalledIsAbsent)
{
    struct Case {
        char const* schema;
        char const* key;
    };
    Case const cases[] = {
        { "tamsi.missing", "name" },
        { SCHEMA, "missing" },
        // A schema without a path of its own cannot be opened without one.
        { "tamsi.test.relocatable", "name" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.schema) + " " + test.key);
        EXPECT_FALSE(m_store.has_key(test.schema, test.key));
        EXPECT_EQ(m_store.value(test.schema, test.key).value(), std::nullopt);
        EXPECT_FALSE(m_store.set_by_user(test.schema, test.key).value());
        EXPECT_TRUE(m_store.put(test.schema, test.key, "'x'"));
        EXPECT_FALSE(std::filesystem::exists(keyfile()));
    }
}

// A value that the store does not keep is an error, and what the store held stays.
TEST_F(SettingsStoreTest, AValueTheStoreDoesNotKeepIsAnError)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const& keyfile)> arrange;
        char const* key;
        std::string value;
        std::string error_start;
    };
    Case const cases[] = {
        { "text that is no value of the key's type", [](auto const&) {}, "size", "'big'",
            "GSettings could not keep tamsi.test size: 'big' is no value of its type (" },
        { "a value outside the key's range", [](auto const&) {}, "size", "9999", "GSettings could not keep tamsi.test size: 9999 is outside the values it takes" },
        // GLib's fallback when no backend loads: it takes every value and keeps none past the run.
        { "the memory backend", [](auto const&) { ::setenv("GSETTINGS_BACKEND", "memory", 1); }, "name", "'Bibata'",
            "GSettings could not keep tamsi.test name: no settings store is available, only this program's memory" },
        // GLib warns that it cannot write the keyfile and takes the key for one not writable.
        { "a keyfile that cannot be written", [](auto const& keyfile) { std::filesystem::create_directories(keyfile); }, "name", "'Bibata'",
            "GSettings could not keep tamsi.test name: the key is not writable" },
        // dconf takes the value and answers later that its service could not be reached: without a
        // session bus (none named, none in the runtime folder, no display to start one on).
        { "dconf without its service",
            [](auto const& keyfile) {
                auto runtime = keyfile.parent_path().parent_path().parent_path().parent_path() / "runtime";
                std::filesystem::create_directories(runtime);
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                for (char const* name : { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY" })
                    ::unsetenv(name);
                ::setenv("GSETTINGS_BACKEND", "dconf", 1);
            },
            "name", "'Bibata'", "GSettings could not keep tamsi.test name: its store could not be written" },
        { "a keyfile larger than the store reads",
            [](auto const& keyfile) {
                std::filesystem::create_directories(keyfile.parent_path());
                testing::write_text_file(keyfile, "[tamsi/test]\nname='kept'\n" + std::string(MAX_SETTINGS_STORE_FILE_BYTES, '#'));
            },
            "name", "'Bibata'", keyfile().string() + ": File too large (os error 27)" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(keyfile());
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        test.arrange(keyfile());
        auto before = std::filesystem::is_regular_file(keyfile()) ? testing::read_text_file(keyfile()) : "";

        auto put = m_store.put(SCHEMA, test.key, test.value);
        ASSERT_FALSE(put);
        EXPECT_TRUE(put.error().starts_with(test.error_start)) << put.error();
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        EXPECT_EQ(std::filesystem::is_regular_file(keyfile()) ? testing::read_text_file(keyfile()) : "", before);
    }
}

// A store file too large to read is refused for reads as well, before GLib reads it whole.
TEST_F(SettingsStoreTest, AKeyfileTooLargeIsNotRead)
{
    std::filesystem::create_directories(keyfile().parent_path());
    testing::write_text_file(keyfile(), std::string(MAX_SETTINGS_STORE_FILE_BYTES + 1, '#'));
    auto value = m_store.value(SCHEMA, "name");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), keyfile().string() + ": File too large (os error 27)");
    EXPECT_FALSE(m_store.set_by_user(SCHEMA, "name"));
}

}
