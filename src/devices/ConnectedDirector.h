#pragma once
// The automatic director's choice of the next camera, as a pure function over what it needs of
// each listed camera, so any thread can run it on a snapshot of the list.
//
// From the current index s over n cameras: the candidates are s + 1, s + 2, ... wrapping from the
// last camera to the first, each at most once and never s itself. In mode 1 (every camera keeps
// its own director settings) a camera with its director switched off is skipped; the first
// camera whose control session is connected and whose picture is on is chosen. USB cameras have
// no control session and are never chosen.

#include <optional>
#include <vector>

namespace pravelo::devices {

struct DirectorRow {
    bool directorOpen = true;
    bool sessionConnected = false;
    bool screenOff = false;
};

// The index to select, or nullopt when the selection stays as it is.
std::optional<int> nextDirectorIndex(const std::vector<DirectorRow> &rows, int selectedIndex, int mode);

} // namespace pravelo::devices
