#include "change_report.hpp"

#include "util/json_record.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tamsi {

namespace {

// A report as the reply spells it.
struct PlaceReply {
    std::string place;
    std::string takes_effect;
};

struct ChangeReply {
    std::string change;
    std::vector<PlaceReply> places;
};

constexpr std::string_view CHANGE_NAMES[] = { "apply", "size", "restore" };

}

template <>
struct JsonRecord<PlaceReply> {
    static constexpr std::string_view EXPECTED = "struct ChangedPlace";
    static constexpr std::tuple FIELDS {
        json_field("place", &PlaceReply::place),
        json_field("takesEffect", &PlaceReply::takes_effect),
    };
};

template <>
struct JsonRecord<ChangeReply> {
    static constexpr std::string_view EXPECTED = "struct ChangeReport";
    static constexpr std::tuple FIELDS {
        json_field("change", &ChangeReply::change),
        json_field("places", &ChangeReply::places),
    };
};

std::string_view takes_effect_name(TakesEffect takes_effect)
{
    constexpr std::string_view NAMES[] = { "now", "nextStart", "nextLogin" };
    return NAMES[static_cast<std::size_t>(takes_effect)];
}

std::string change_report_json(std::optional<ChangeReport> const& report)
{
    if (!report)
        return "null";
    ChangeReply reply { std::string(CHANGE_NAMES[static_cast<std::size_t>(report->change)]), {} };
    for (auto const& place : report->places)
        reply.places.push_back({ place.place, std::string(takes_effect_name(place.takes_effect)) });
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, reply);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}
