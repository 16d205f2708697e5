#include "gio_settings_store.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tamsi {

namespace {

// GIO is loaded the first time the store is used, not with the program: linked in, its libraries
// cost every start of the command-line tool about 2 ms, most of them for runs that never read a
// setting. Each function the store calls is looked up once by its name.
#define TAMSI_GIO_FUNCTIONS(X) \
    X(g_object_unref) \
    X(g_object_ref) \
    X(g_settings_schema_source_unref) \
    X(g_settings_schema_unref) \
    X(g_settings_schema_key_unref) \
    X(g_variant_unref) \
    X(g_free) \
    X(g_error_free) \
    X(g_get_home_dir) \
    X(g_settings_schema_source_new_from_directory) \
    X(g_clear_error) \
    X(g_keyfile_settings_backend_new) \
    X(g_memory_settings_backend_new) \
    X(g_settings_backend_get_default) \
    X(g_settings_schema_source_lookup) \
    X(g_settings_schema_get_path) \
    X(g_settings_schema_has_key) \
    X(g_settings_schema_get_key) \
    X(g_settings_new_full) \
    X(g_settings_get_user_value) \
    X(g_settings_get_value) \
    X(g_variant_print) \
    X(g_settings_is_writable) \
    X(g_settings_schema_key_get_value_type) \
    X(g_variant_parse) \
    X(g_variant_ref_sink) \
    X(g_settings_schema_key_range_check) \
    X(g_settings_set_value) \
    X(g_settings_reset) \
    X(g_settings_sync) \
    X(g_variant_equal)

struct Gio {
#define TAMSI_GIO_FIELD(name) decltype(&::name) name {};
    TAMSI_GIO_FUNCTIONS(TAMSI_GIO_FIELD)
#undef TAMSI_GIO_FIELD
};

// GIO's functions, or nothing where its library cannot be loaded (GSettings is then absent).
Gio const* load_gio()
{
    static Gio const* const loaded = [] () -> Gio const* {
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Gio gio;
        bool complete = true;
#define TAMSI_GIO_LOOKUP(name) \
    gio.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    complete = complete && gio.name;
        TAMSI_GIO_FUNCTIONS(TAMSI_GIO_LOOKUP)
#undef TAMSI_GIO_LOOKUP
        return complete ? &gio : nullptr;
    }();
    return loaded;
}

// Only called once load_gio has answered: the store is handed out only then.
Gio const& gio() { return *load_gio(); }

// Owners of GLib's objects, each released by its own function.
template <auto release>
struct Release {
    template <typename T>
    void operator()(T* pointer) const
    {
        (gio().*release)(pointer);
    }
};

using Settings = std::unique_ptr<GSettings, Release<&Gio::g_object_unref>>;
using Backend = std::unique_ptr<GSettingsBackend, Release<&Gio::g_object_unref>>;
using SchemaSource = std::unique_ptr<GSettingsSchemaSource, Release<&Gio::g_settings_schema_source_unref>>;
using Schema = std::unique_ptr<GSettingsSchema, Release<&Gio::g_settings_schema_unref>>;
using SchemaKey = std::unique_ptr<GSettingsSchemaKey, Release<&Gio::g_settings_schema_key_unref>>;
using Variant = std::unique_ptr<GVariant, Release<&Gio::g_variant_unref>>;
using Text = std::unique_ptr<gchar, Release<&Gio::g_free>>;
using Error = std::unique_ptr<GError, Release<&Gio::g_error_free>>;

std::string environment(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> search_path(std::string const& text)
{
    std::vector<std::string> folders;
    for (std::size_t start = 0; start <= text.size();) {
        auto colon = std::min(text.find(':', start), text.size());
        if (colon > start)
            folders.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return folders;
}

std::string home_folder()
{
    auto home = environment("HOME");
    return home.empty() ? gio().g_get_home_dir() : home;
}

std::string user_folder(char const* variable, char const* below_home)
{
    auto folder = environment(variable);
    return folder.empty() ? home_folder() + below_home : folder;
}

// GLib keeps the folders it reads from the environment for the life of the process. The store
// reads them again at each call, so that a session whose folders change while the program runs
// (a private home, a schema folder added) is read and written where it now lies; the order of
// the lookup is GLib's own: $GSETTINGS_SCHEMA_DIR, then the user's data folder, then the
// system's.
SchemaSource schema_source()
{
    std::vector<std::string> folders = search_path(environment("GSETTINGS_SCHEMA_DIR"));
    folders.push_back(user_folder("XDG_DATA_HOME", "/.local/share") + "/glib-2.0/schemas");
    auto data_folders = environment("XDG_DATA_DIRS");
    for (auto const& folder : search_path(data_folders.empty() ? "/usr/local/share/:/usr/share/" : data_folders))
        folders.push_back(folder + "/glib-2.0/schemas");
    SchemaSource source;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        GError* error = nullptr;
        // A folder without compiled schemas is skipped, as GLib skips it.
        if (auto* added = gio().g_settings_schema_source_new_from_directory(folder->c_str(), source.get(), TRUE, &error))
            source.reset(added);
        else
            gio().g_clear_error(&error);
    }
    return source;
}

bool keyfile_chosen() { return environment("GSETTINGS_BACKEND") == "keyfile"; }

// The keyfile backend's file, where GLib puts it: $XDG_CONFIG_HOME/glib-2.0/settings/keyfile. GLib
// reads it whole, so one larger than MAX_SETTINGS_STORE_FILE_BYTES is refused before it is opened.
Result<Backend> keyfile_backend()
{
    auto file = user_folder("XDG_CONFIG_HOME", "/.config") + "/glib-2.0/settings/keyfile";
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > MAX_SETTINGS_STORE_FILE_BYTES)
        return failure(fmt::format("{}: {}", file, os_error_text(EFBIG)));
    return Backend(gio().g_keyfile_settings_backend_new(file.c_str(), "/", nullptr));
}

// The backend $GSETTINGS_BACKEND names, else GLib's default (dconf where it is installed, else
// GLib's fallback, which keeps values in memory). GLib picks its default once for the process; the
// two backends it makes in place are made at each call, as the environment now names them.
Result<Backend> session_backend()
{
    if (keyfile_chosen())
        return keyfile_backend();
    if (environment("GSETTINGS_BACKEND") == "memory")
        return Backend(gio().g_memory_settings_backend_new());
    return Backend(gio().g_settings_backend_get_default());
}

// A backend that keeps values only in this process: GLib falls back on it when no other loads.
bool keeps_nothing(GSettingsBackend* backend)
{
    Backend memory(gio().g_memory_settings_backend_new());
    return G_OBJECT_TYPE(backend) == G_OBJECT_TYPE(memory.get());
}

// One key of an installed schema, opened on the session's backend.
struct OpenKey {
    Schema schema;
    SchemaKey key;
    Backend backend;
    Settings settings;
};

// The schema's key where it is installed, without its backend yet.
std::optional<OpenKey> find_key(std::string_view schema_name, std::string_view key_name)
{
    auto source = schema_source();
    if (!source)
        return std::nullopt;
    std::string const name(schema_name);
    std::string const key(key_name);
    // Looked up first: GSettings aborts the program on a schema that is not installed.
    Schema schema(gio().g_settings_schema_source_lookup(source.get(), name.c_str(), TRUE));
    // A relocatable schema has no place of its own in the store.
    if (!schema || !gio().g_settings_schema_get_path(schema.get()) || !gio().g_settings_schema_has_key(schema.get(), key.c_str()))
        return std::nullopt;
    OpenKey open { std::move(schema), {}, {}, {} };
    open.key.reset(gio().g_settings_schema_get_key(open.schema.get(), key.c_str()));
    return open;
}

Result<std::optional<OpenKey>> open_key(std::string_view schema_name, std::string_view key_name)
{
    auto open = find_key(schema_name, key_name);
    if (!open)
        return std::optional<OpenKey> {};
    open->backend = TAMSI_TRY(session_backend());
    open->settings.reset(gio().g_settings_new_full(open->schema.get(), open->backend.get(), nullptr));
    return open;
}

// The value the store now holds as the user's, read afresh: a keyfile through a second backend,
// which reads the file again, so that a file that could not be written is seen.
Result<Variant> stored_user_value(OpenKey const& open, std::string const& key)
{
    Backend backend = keyfile_chosen() ? TAMSI_TRY(keyfile_backend()) : Backend(static_cast<GSettingsBackend*>((gio().g_object_ref)(open.backend.get())));
    Settings settings(gio().g_settings_new_full(open.schema.get(), backend.get(), nullptr));
    return Variant(gio().g_settings_get_user_value(settings.get(), key.c_str()));
}

class GioSettingsStore final : public SettingsStore {
public:
    bool has_key(std::string_view schema, std::string_view key) const override { return find_key(schema, key).has_value(); }

    Result<std::optional<std::string>> value(std::string_view schema, std::string_view key) const override
    {
        auto open = TAMSI_TRY(open_key(schema, key));
        if (!open)
            return std::optional<std::string> {};
        Variant value(gio().g_settings_get_value(open->settings.get(), std::string(key).c_str()));
        // gsettings prints values so: the type named only where the text alone does not say it.
        Text text(gio().g_variant_print(value.get(), TRUE));
        std::string printed(text.get());
        if (printed.size() > MAX_SETTINGS_VALUE_BYTES)
            return failure(fmt::format("GSettings holds a value of {} {} longer than {} bytes", schema, key, MAX_SETTINGS_VALUE_BYTES));
        return std::optional(std::move(printed));
    }

    Result<bool> set_by_user(std::string_view schema, std::string_view key) const override
    {
        auto open = TAMSI_TRY(open_key(schema, key));
        return open && Variant(gio().g_settings_get_user_value(open->settings.get(), std::string(key).c_str())) != nullptr;
    }

    Result<void> put(std::string_view schema, std::string_view key_name, std::optional<std::string> const& value) const override
    {
        auto open = TAMSI_TRY(open_key(schema, key_name));
        if (!open)
            return {};
        std::string const key(key_name);
        auto refused = [&](std::string_view why) { return failure(fmt::format("GSettings could not keep {} {}: {}", schema, key, why)); };
        if (keeps_nothing(open->backend.get()))
            return refused("no settings store is available, only this program's memory");
        if (!gio().g_settings_is_writable(open->settings.get(), key.c_str()))
            return refused("the key is not writable");
        Variant wanted;
        if (value) {
            GError* error = nullptr;
            auto const* type = gio().g_settings_schema_key_get_value_type(open->key.get());
            GVariant* parsed = gio().g_variant_parse(type, value->data(), value->data() + value->size(), nullptr, &error);
            if (!parsed) {
                Error parse_error(error);
                return refused(fmt::format("{} is no value of its type ({})", *value, parse_error->message));
            }
            wanted.reset(gio().g_variant_ref_sink(parsed));
            if (!gio().g_settings_schema_key_range_check(open->key.get(), wanted.get()))
                return refused(fmt::format("{} is outside the values it takes", *value));
            if (!gio().g_settings_set_value(open->settings.get(), key.c_str(), wanted.get()))
                return refused("the key is not writable");
        } else {
            gio().g_settings_reset(open->settings.get(), key.c_str());
        }
        gio().g_settings_sync();
        auto stored = TAMSI_TRY(stored_user_value(*open, key));
        if (wanted ? !stored || !gio().g_variant_equal(stored.get(), wanted.get()) : stored != nullptr)
            return refused("its store could not be written");
        return {};
    }
};

}

SettingsStore const* gio_settings_store()
{
    static GioSettingsStore const store;
    return load_gio() ? &store : nullptr;
}

}
