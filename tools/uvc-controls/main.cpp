// Prints the UVC controls of a plugged-in USB camera as the studio sees them: the controller's
// description, then the summary of every control the camera offers. Cross-check the values
// with `v4l2-ctl -d /dev/videoN --list-ctrls`.
//
//   uvc-controls                 every camera
//   uvc-controls 0x01230000      the camera at that location id (bus 1, ports 2.3)
//   uvc-controls 046d:0892       the first camera with that vendor and product id

#include "devices/UVCController.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace pravelo::devices;

namespace {

void printController(UVCController &controller)
{
    std::cout << controller.description() << "\n";
    for (const std::string &name : UVCController::controlStrings())
        if (UVCControl *control = controller.controlWithName(name))
            std::cout << control->summaryString() << "\n";
}

int usage()
{
    std::cerr << "usage: uvc-controls [location-id | vendor:product]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2)
        return usage();
    std::vector<std::unique_ptr<UVCController>> controllers;
    if (argc == 1) {
        if (auto all = UVCController::uvcControllers())
            controllers = std::move(*all);
    } else {
        const std::string argument = argv[1];
        char *end = nullptr;
        if (const auto colon = argument.find(':'); colon != std::string::npos) {
            const unsigned long vendor = std::strtoul(argument.substr(0, colon).c_str(), &end, 16);
            const unsigned long product = std::strtoul(argument.substr(colon + 1).c_str(), &end, 16);
            if (vendor > 0xFFFF || product > 0xFFFF)
                return usage();
            if (auto controller = UVCController::uvcControllerWithVendorId(std::uint16_t(vendor), std::uint16_t(product)))
                controllers.push_back(std::move(controller));
        } else {
            const unsigned long location = std::strtoul(argument.c_str(), &end, 0);
            if (end == argument.c_str() || *end != '\0' || location > 0xFFFFFFFFul)
                return usage();
            if (auto controller = UVCController::uvcControllerWithLocationId(std::uint32_t(location)))
                controllers.push_back(std::move(controller));
        }
    }
    if (controllers.empty()) {
        std::cerr << "uvc-controls: no USB camera with a video control interface found\n";
        return 1;
    }
    for (const auto &controller : controllers)
        printController(*controller);
    return 0;
}
