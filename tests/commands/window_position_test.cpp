/*
 * Checks that the window command passes its two coordinates on to the window in its context and
 * reports failures as its own error. A recording window stands in for the real one and keeps the
 * moves in order. The same fixture serves contexts with a window and without one.
 */
#include "commands/commands.hpp"
#include "scheme/registry_scheme.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace tamsi {

namespace {

class RecordingWindow : public WindowOperations {
public:
    Result<void> move_to_physical_position(std::int32_t x, std::int32_t y) override
    {
        // A failing move returns before anything is recorded, so `m_moves` holds successful moves
        // only.
        if (m_error)
            return failure(*m_error);
        m_moves.emplace_back(x, y);
        return {};
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> m_moves;
    std::optional<std::string> m_error;
};

}

class WindowPosition : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    testing::TestPlatform m_platform { m_folder.path() / "app" };
    RegistryCursorScheme m_scheme { m_platform, m_platform, m_platform };
};

TEST_F(WindowPosition, MovesTheWindowToTheArguments)
{
    RecordingWindow window;
    Context context { m_platform, m_scheme, &window };
    EXPECT_EQ(*dispatch_command(context, "set_smooth_window_position", R"({"x": -20, "y": 5})"), "null");
    // The keys come in reverse order, so the values must be matched by name, and both ends of the
    // 32-bit range must arrive unchanged. Negative positions are valid.
    EXPECT_EQ(*dispatch_command(context, "set_smooth_window_position", R"({"y": -2147483648, "x": 2147483647})"), "null");
    EXPECT_EQ(window.m_moves, (std::vector<std::pair<std::int32_t, std::int32_t>> { { -20, 5 }, { 2147483647, -2147483648 } }));
}

TEST_F(WindowPosition, FailuresAreTheCommandsError)
{
    Context without_window { m_platform, m_scheme };
    // The window is optional in a context, so the command must report its absence and not use a
    // null pointer.
    EXPECT_EQ(dispatch_command(without_window, "set_smooth_window_position", R"({"x": 1, "y": 2})").error(), "Main window is unavailable");

    RecordingWindow window;
    window.m_error = "Could not move window: Access is denied. (os error 5)";
    Context context { m_platform, m_scheme, &window };
    EXPECT_EQ(dispatch_command(context, "set_smooth_window_position", R"({"x": 1, "y": 2})").error(),
        "Could not move window: Access is denied. (os error 5)");
    // Refused arguments never reach the window.
    window.m_error.reset();
    EXPECT_FALSE(dispatch_command(context, "set_smooth_window_position", R"({"x": 10.5, "y": 2})"));
    EXPECT_TRUE(window.m_moves.empty());
}

}
