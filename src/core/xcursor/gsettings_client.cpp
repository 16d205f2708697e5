/*
 * Passes calls on to the desktop's settings store and treats a missing store as an ordinary case:
 * a read gives no value, a write succeeds without effect, and the yes-or-no questions answer
 * false.
 */
#include "gsettings_client.hpp"

namespace tamsi {

Result<std::optional<std::string>> gsettings_get(SettingsAccess const& access, std::string_view schema, std::string_view key)
{
    auto const* store = access.desktop.settings_store();
    if (!store)
        return std::optional<std::string> {};
    return store->value(schema, key);
}

Result<bool> gsettings_has_schema(SettingsAccess const& access, std::string_view schema, std::string_view key)
{
    auto const* store = access.desktop.settings_store();
    return store && store->has_key(schema, key);
}

Result<void> gsettings_put(SettingsAccess const& access, std::string_view schema, std::string_view key, std::optional<std::string> const& value)
{
    auto const* store = access.desktop.settings_store();
    if (!store)
        return {};
    return store->put(schema, key, value);
}

bool gsettings_key_unset(SettingsAccess const& access, std::string_view schema, std::string_view key)
{
    auto const* store = access.desktop.settings_store();
    if (!store || !store->has_key(schema, key))
        return false;
    // A store that cannot answer counts as not unset, so false may also mean unknown; only a
    // definite no from it gives true.
    auto set = store->set_by_user(schema, key);
    return set && !*set;
}

}
