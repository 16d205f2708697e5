#pragma once

#include "commands.hpp"
#include "util/json_record.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tamsi {

// A command is one row of the command table, made by command<body>(name, thread). Its arguments
// are declared once, as a record whose fields name each argument's key and member:
//
//     struct PackIdArgs {
//         std::string pack_id;
//     };
//     template <>
//     struct JsonRecord<PackIdArgs> {
//         static constexpr std::tuple FIELDS { json_field("packId", &PackIdArgs::pack_id) };
//     };
//     Reply apply_cursor_pack_command(Context const& context, PackIdArgs& args);
//
//     command<apply_cursor_pack_command>("apply_cursor_pack", CommandThread::Ui)
//
// The decoder reads the keys and types from the record's fields (a std::string, an std::int32_t,
// an std::uint64_t, or bytes as std::vector<unsigned char>; every argument is required), and the
// body gets the record filled. A body without arguments takes only the context.

template <class Body>
struct CommandBodyOf;

template <class Args>
struct CommandBodyOf<Reply (*)(Context const&, Args&)> {
    using Arguments = Args;
};

template <>
struct CommandBodyOf<Reply (*)(Context const&)> {
    using Arguments = void;
};

template <DeclaredJsonRecord Args>
consteval auto command_arg_specs()
{
    return std::apply([](auto const&... field) {
        if (((field.presence != Presence::Required) || ...))
            throw std::logic_error("every argument of a command is required");
        return std::array<ArgSpec, sizeof...(field)> { ArgSpec { field.name, arg_type_of<std::remove_cvref_t<decltype(std::declval<Args&>().*field.member)>>() }... };
    }, JsonRecord<Args>::FIELDS);
}

template <class Args>
inline constexpr auto COMMAND_ARG_SPECS = command_arg_specs<Args>();

template <auto Body>
Reply run_command_body(Context const& context, CommandArgs& decoded)
{
    using Args = typename CommandBodyOf<decltype(Body)>::Arguments;
    if constexpr (std::is_void_v<Args>) {
        return Body(context);
    } else {
        Args args {};
        std::apply([&](auto const&... field) {
            ((args.*field.member = decoded.take<std::remove_cvref_t<decltype(args.*field.member)>>(field.name)), ...);
        }, JsonRecord<Args>::FIELDS);
        return Body(context, args);
    }
}

template <auto Body>
constexpr Command command(std::string_view name, CommandThread thread)
{
    using Args = typename CommandBodyOf<decltype(Body)>::Arguments;
    if constexpr (std::is_void_v<Args>)
        return Command { name, {}, thread, run_command_body<Body> };
    else
        return Command { name, COMMAND_ARG_SPECS<Args>, thread, run_command_body<Body> };
}

}
