#pragma once

#include "programs.hpp"

namespace tamsi {

// The system's registry tool, which imports and exports the cursor scheme's keys on Windows.
class RegistryTool {
public:
    virtual ~RegistryTool() = default;

    // Runs the system's registry tool with each of `arguments` as one separate argument, no input,
    // its standard output discarded and its standard error captured, and waits for it to end, but
    // no longer than `time_limit`: a tool still running then is ended. The error says why the tool
    // could not be started.
    virtual Result<ToolRun> run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const = 0;
};

}
