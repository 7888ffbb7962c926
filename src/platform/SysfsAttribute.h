#pragma once
// Reading sysfs: the attributes the kernel writes as one line of text ("046d\n"), shared by every
// walk of the USB devices (the hidraw nodes here, the capture devices in media/capture, the UVC
// controls in devices/). Plain C++ and inline, so media may use it without linking the platform.

#include <filesystem>
#include <fstream>
#include <string>

namespace pravelo::platform {

// First line of a sysfs attribute, without trailing white space; empty when it cannot be read.
inline std::string readSysfsAttribute(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

} // namespace pravelo::platform
