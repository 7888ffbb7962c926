/*
 * Walks two sysfs class folders and joins their entries by the USB device they resolve to. The
 * sound cards are gathered first; each video node then takes the first card with the same parent
 * path. File-system failures arrive as error codes: an entry that cannot be resolved is skipped,
 * and a listing that breaks off keeps what it had found.
 */
#include "media/capture/UsbCaptureDevices.h"

#include "platform/SysfsAttribute.h"

#include "platform/Log.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace pravelo::media {

namespace {

namespace fs = std::filesystem;

// The number after `prefix` in a name such as "video3" or "card1"; nothing when the rest is not
// all digits.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix)
{
    // A bare prefix is refused as well: "video" gives nothing, "video3" gives 3.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end is checked too:
    // "card1x" would otherwise pass as 1. A number too large for int is reported through ec.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The USB device that owns the interface a class entry's "device" link points at; nothing when
// the link is missing or its parent is not a USB device (no "idVendor").
std::optional<fs::path> usbParentOf(const fs::path &classEntry)
{
    std::error_code ec;
    // Resolving the links makes parents comparable: interfaces ending in "1-2/1-2:1.0" and
    // "1-2/1-2:1.2" both lead to the same path ending in "1-2".
    const fs::path interface = fs::canonical(classEntry / "device", ec);
    if (ec)
        return std::nullopt;
    const fs::path parent = interface.parent_path();
    if (!fs::is_regular_file(parent / "idVendor", ec))
        return std::nullopt;
    return parent;
}

// The lowest capture PCM device ("pcmC<card>D<device>c") of a card, if it has one.
std::optional<int> captureDeviceOf(const fs::path &cardEntry, int card)
{
    std::optional<int> lowest;
    const std::string prefix = "pcmC" + std::to_string(card) + "D";
    std::error_code ec;
    for (fs::directory_iterator it(cardEntry, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // For card 1, "pcmC1D0c" loses its "c" and leaves device 0 after the prefix; the playback
        // entry "pcmC1D0p" is passed over by its last letter.
        if (name.size() < 2 || name.back() != 'c')
            continue;
        name.pop_back();
        if (const auto device = numberAfter(name, prefix); device && (!lowest || *device < *lowest))
            lowest = device;
    }
    return lowest;
}

// A recording card with the canonical path of its USB device, the key it is matched by.
struct SoundCard {
    int card = -1;
    int device = -1;
    fs::path usbParent;
};

std::vector<SoundCard> usbSoundCards(const fs::path &soundClass)
{
    std::vector<SoundCard> cards;
    std::error_code ec;
    for (fs::directory_iterator it(soundClass, ec), end; !ec && it != end; it.increment(ec)) {
        const auto card = numberAfter(it->path().filename().string(), "card");
        if (!card)
            continue;
        const auto parent = usbParentOf(it->path());
        const auto device = captureDeviceOf(it->path(), *card);
        // A card that only plays is left out, so it cannot take the place of a recording card on
        // the same device.
        if (parent && device)
            cards.push_back({*card, *device, *parent});
    }
    // Directory order is unspecified; sorting lets the search for a match settle on the lowest
    // card number.
    std::sort(cards.begin(), cards.end(), [](const SoundCard &a, const SoundCard &b) { return a.card < b.card; });
    return cards;
}

} // namespace

std::string UsbCaptureDevice::alsaDevice() const
{
    if (!hasAudio())
        return {};
    // Card 2 with device 0 becomes "plughw:2,0".
    return "plughw:" + std::to_string(soundCard) + "," + std::to_string(soundDevice);
}

CaptureSource UsbCaptureDevice::captureSource() const
{
    CaptureSource source;
    source.videoFormat = "v4l2";
    source.videoUrl = videoNode;
    // Set even without a microphone; the empty URL is then the only difference.
    source.audioFormat = "alsa";
    source.audioUrl = alsaDevice();
    return source;
}

std::vector<UsbCaptureDevice> findUsbCaptureDevices(const std::string &sysfsRoot)
{
    const fs::path root(sysfsRoot);
    const std::vector<SoundCard> cards = usbSoundCards(root / "class" / "sound");

    // The node number is kept beside each device for a numeric sort: as text, "/dev/video10" would
    // come before "/dev/video2".
    std::vector<std::pair<int, UsbCaptureDevice>> found;
    std::error_code ec;
    for (fs::directory_iterator it(root / "class" / "video4linux", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const auto node = numberAfter(entry.filename().string(), "video");
        if (!node)
            continue;
        // A UVC camera registers its picture node first (index 0) and a metadata node after it.
        const std::string index = platform::readSysfsAttribute(entry / "index");
        // A node whose index cannot be read counts as a picture node.
        if (!index.empty() && index != "0")
            continue;
        const auto parent = usbParentOf(entry);
        if (!parent)
            continue;

        UsbCaptureDevice device;
        device.usbName = parent->filename().string();
        device.vendorId = platform::readSysfsAttribute(*parent / "idVendor");
        device.productId = platform::readSysfsAttribute(*parent / "idProduct");
        device.name = platform::readSysfsAttribute(entry / "name");
        device.videoNode = "/dev/video" + std::to_string(*node);
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](const SoundCard &c) { return c.usbParent == *parent; });
        // Without a match both numbers stay -1, so hasAudio() is false and the camera is still
        // listed.
        if (card != cards.end()) {
            device.soundCard = card->card;
            device.soundDevice = card->device;
        }
        found.emplace_back(*node, std::move(device));
    }
    // A missing folder simply means no video nodes and is not worth a warning; after other errors
    // the devices already found are still returned.
    if (ec && ec != std::errc::no_such_file_or_directory)
        PV_LOG_WARN("findUsbCaptureDevices: cannot list {}: {}", (root / "class" / "video4linux").string(),
                    ec.message());

    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<UsbCaptureDevice> devices;
    devices.reserve(found.size());
    for (auto &entry : found)
        devices.push_back(std::move(entry.second));
    return devices;
}

} // namespace pravelo::media
