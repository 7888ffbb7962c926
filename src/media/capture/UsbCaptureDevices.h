#pragma once
// Finds the USB cameras attached to this computer and pairs each camera's video node with its
// microphone. A USB camera shows up in sysfs as one USB device with several interfaces: the
// video interface owns a video4linux node (/sys/class/video4linux/videoN/device points at it)
// and the audio interface owns a sound card (/sys/class/sound/cardN/device likewise). Both
// interfaces have the same parent, the USB device, which is what ties the pair together.
//
// The sysfs root is a parameter so that tests can walk a folder tree built like sysfs.
// Reading needs no privileges; opening the devices needs read access to the video node and the
// sound card (usually membership of the "video" and "audio" groups).

#include "media/capture/CaptureSource.h"

#include <string>
#include <vector>

namespace pravelo::media {

struct UsbCaptureDevice {
    std::string usbName;     // the USB device's sysfs name, its bus and port path (e.g. "1-2")
    std::string vendorId;    // "idVendor", four hex digits
    std::string productId;   // "idProduct"
    std::string name;        // the video node's "name": the camera as the driver calls it
    std::string videoNode;   // "/dev/videoN"
    int soundCard = -1;      // ALSA card number; -1 when the camera has no microphone
    int soundDevice = -1;    // the card's capture PCM device; -1 with soundCard

    bool hasAudio() const { return soundCard >= 0 && soundDevice >= 0; }
    // The "plughw:C,D" name of the microphone (converting to the rate and channels asked for),
    // empty without one.
    std::string alsaDevice() const;
    // The v4l2 video node and, when there is one, the ALSA microphone.
    CaptureSource captureSource() const;
};

// Every video capture node whose device is a USB interface, ordered by node number, each with
// the first sound card under the same USB device that can record. Metadata nodes (a "index"
// other than 0) and nodes without a USB parent (virtual cameras, PCI grabbers) are left out.
// Empty when sysfsRoot does not exist.
std::vector<UsbCaptureDevice> findUsbCaptureDevices(const std::string &sysfsRoot = "/sys");

} // namespace pravelo::media
