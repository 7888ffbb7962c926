/*
 * Walks the camera list once, round from the row after the current one, and returns the first row
 * that passes the mode's filter.
 */
#include "devices/ConnectedDirector.h"

namespace pravelo::devices {

std::optional<int> nextDirectorIndex(const std::vector<DirectorRow> &rows, int selectedIndex, int mode)
{
    const int n = static_cast<int>(rows.size());
    if (selectedIndex < 0)
        selectedIndex = -1; // no current camera
    // With 4 cameras and index 2, first is 3 and the walk tries 3, 0, 1.
    const int first = selectedIndex + 1 < n ? selectedIndex + 1 : 0;
    if (first == selectedIndex)
        return std::nullopt; // the only camera is the current one
    for (int step = 0; step < n; ++step) {
        const int candidate = (first + step) % n;
        if (candidate == selectedIndex)
            continue;
        const DirectorRow &row = rows[static_cast<size_t>(candidate)];
        if (mode == 1 && !row.directorOpen)
            continue;
        if (row.sessionConnected && !row.screenOff)
            return candidate;
    }
    return std::nullopt;
}

} // namespace pravelo::devices
