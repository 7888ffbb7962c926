#pragma once
// Reading sysfs: the attributes the kernel writes as one line of text ("046d\n"), shared by the
// walks that find USB cameras (UsbCaptureDevices.h here, the UVC controls in devices/). Inline,
// so a reader outside media needs no link to it.

#include <filesystem>
#include <fstream>
#include <string>

namespace pravelo::media {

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

} // namespace pravelo::media
