#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// When a setting written to a place takes effect: at once, when the programs that read it start
// again, or at the next login.
enum class TakesEffect { Now, NextStart, NextLogin };

// "now", "nextStart", "nextLogin": the names the replies use.
std::string_view takes_effect_name(TakesEffect takes_effect);

// What changed the desktop's cursors: an apply (of a pack or an installed theme), a size change or a restore.
enum class CursorChange { Apply, Size, Restore };

// One place a change wrote, by the name the where report gives it.
struct ChangedPlace {
    std::string place;
    TakesEffect takes_effect;

    bool operator==(ChangedPlace const&) const = default;
};

// The places the last successful change wrote, in the order written.
struct ChangeReport {
    CursorChange change;
    std::vector<ChangedPlace> places;

    bool operator==(ChangeReport const&) const = default;
};

// The last successful change of this run of the program, kept by the cursor scheme that made it.
// Changes run on the UI thread and the report is read from the worker's, so both go through a lock.
class ChangeReportLog {
public:
    void record(CursorChange change, std::vector<ChangedPlace> places) const
    {
        std::scoped_lock lock(m_mutex);
        m_last = ChangeReport { change, std::move(places) };
    }

    std::optional<ChangeReport> last() const
    {
        std::scoped_lock lock(m_mutex);
        return m_last;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::optional<ChangeReport> m_last;
};

// {"change": "apply", "places": [{"place": "GNOME", "takesEffect": "now"}, ...]}, or null where
// nothing has changed yet.
std::string change_report_json(std::optional<ChangeReport> const& report);

}
