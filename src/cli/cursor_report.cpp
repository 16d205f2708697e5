/*
 * Turns the JSON replies of the cursor commands into plain lines for people. Both report functions
 * parse with parse_reply, which fails on broken JSON or on a value that is neither an object nor
 * null, then pick members through text_of and array_of, which answer empty or null for a missing
 * or wrongly typed member. Lines gather in one string that is returned whole, so a failure part
 * way returns no lines.
 */
#include "cursor_report.hpp"

#include <rapidjson/document.h>

#include <fmt/format.h>

namespace tamsi {

namespace {

Result<rapidjson::Document> parse_reply(std::string_view json, std::string_view command)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    // Null passes because the callers read it differently: change_report_lines answers no lines,
    // while where_report_lines fails on a null first reply and leaves out the Flatpak line on a
    // null second one.
    if (document.HasParseError() || !(document.IsObject() || document.IsNull()))
        return failure(fmt::format("{} answered what is not a JSON object", command));
    return document;
}

// The view points into the parsed document, so it must not outlive it. A missing or non-string
// member gives an empty view, which theme_and_size takes as not named.
std::string_view text_of(rapidjson::Value const& object, char const* key)
{
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString())
        return {};
    return { member->value.GetString(), member->value.GetStringLength() };
}

rapidjson::Value const* array_of(rapidjson::Value const& object, char const* key)
{
    auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

// "Bibata, size 24", "Bibata", "size 24" or "nothing named".
std::string theme_and_size(std::string_view theme, std::string_view size)
{
    if (theme.empty() && size.empty())
        return "nothing named";
    if (size.empty())
        return std::string(theme);
    if (theme.empty())
        return fmt::format("size {}", size);
    return fmt::format("{}, size {}", theme, size);
}

}

std::string_view takes_effect_words(std::string_view takes_effect)
{
    if (takes_effect == "now")
        return "now";
    if (takes_effect == "nextStart")
        return "when applications start again";
    if (takes_effect == "nextLogin")
        return "at the next login";
    // A word not listed above is shown as it came, so it still reaches the reader.
    return takes_effect;
}

Result<std::string> change_report_lines(std::string_view report_json)
{
    auto report = TAMSI_TRY(parse_reply(report_json, "cursor_change_report"));
    std::string lines;
    if (report.IsNull())
        return lines;
    auto const* places = array_of(report, "places");
    // Here a missing array is a failure; where_report_lines treats it like an empty one.
    if (!places)
        return failure("cursor_change_report answered no places");
    for (auto const& place : places->GetArray()) {
        if (place.IsObject())
            lines += fmt::format("{}: {}\n", text_of(place, "place"), takes_effect_words(text_of(place, "takesEffect")));
    }
    return lines;
}

Result<std::string> where_report_lines(std::string_view where_json, std::optional<std::string> const& flatpak_json)
{
    auto report = TAMSI_TRY(parse_reply(where_json, "where_cursor_is_set"));
    if (!report.IsObject())
        return failure("where_cursor_is_set answered what is not a JSON object");
    std::string size;
    // A size that is missing, negative, fractional or a string leaves the text empty, and the line
    // then leaves the size out. Theme "Bibata" with size 24 gives "In use: Bibata, size 24".
    if (auto member = report.FindMember("size"); member != report.MemberEnd() && member->value.IsUint())
        size = std::to_string(member->value.GetUint());
    std::string lines = fmt::format("In use: {}\n", theme_and_size(text_of(report, "theme"), size));
    auto const* places = array_of(report, "places");
    if (places) {
        for (auto const& place : places->GetArray()) {
            if (!place.IsObject())
                continue;
            auto disagrees = place.FindMember("disagrees");
            bool differs = disagrees != place.MemberEnd() && disagrees->value.IsBool() && disagrees->value.GetBool();
            lines += fmt::format("{}: {}, takes effect {} ({}){}\n", text_of(place, "place"), theme_and_size(text_of(place, "theme"), text_of(place, "size")),
                takes_effect_words(text_of(place, "takesEffect")), text_of(place, "source"), differs ? " - disagrees" : "");
        }
    }
    if (!places || places->Empty())
        lines += "No place names a cursor theme or size.\n";
    auto agree = report.FindMember("agree");
    // Only an explicit false prints this line; a reply without "agree" says nothing on the matter.
    if (agree != report.MemberEnd() && agree->value.IsBool() && !agree->value.GetBool())
        lines += "These places disagree.\n";
    if (auto const* traps = array_of(report, "traps")) {
        for (auto const& trap : traps->GetArray()) {
            if (trap.IsString())
                lines += fmt::format("Trap: {}\n", std::string_view(trap.GetString(), trap.GetStringLength()));
        }
    }
    // No reply at all and a reply of null both print nothing, but one that does not parse fails
    // the whole report, lines above included.
    if (flatpak_json) {
        auto flatpak = TAMSI_TRY(parse_reply(*flatpak_json, "flatpak_cursor_path"));
        if (flatpak.IsObject()) {
            auto set = flatpak.FindMember("set");
            bool is_set = set != flatpak.MemberEnd() && set->value.IsBool() && set->value.GetBool();
            lines += is_set ? fmt::format("Flatpak applications: XCURSOR_PATH is {}\n", text_of(flatpak, "path"))
                            : fmt::format("Flatpak applications: XCURSOR_PATH is not set to {}\n", text_of(flatpak, "path"));
        }
    }
    return lines;
}

}
