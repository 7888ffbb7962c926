/*
 * Walks length-prefixed USB descriptors in stages: the file walk picks one configuration, the
 * configuration walk finds the video control interface and its class-specific header, and a last
 * walk reads the units and terminals that the header's total covers. The walks inside a
 * configuration share one bounded iterator, whose visitor returns false to stop early. The
 * findings gather in one info record, which is returned as far as it was filled when a later stage
 * finds nothing.
 */
#include "devices/UvcDescriptors.h"

#include <algorithm>

namespace pravelo::devices {

namespace {

constexpr std::uint8_t kTypeConfiguration = 0x02;
constexpr std::uint8_t kTypeInterface = 0x04;
constexpr std::uint8_t kTypeClassInterface = 0x24; // CS_INTERFACE
constexpr std::uint8_t kVcHeader = 1;
constexpr std::uint8_t kVcInputTerminal = 2;
constexpr std::uint8_t kVcProcessingUnit = 5;

// Little-endian, as USB stores its numbers. Nothing is checked here, so the caller must know that
// byte at + 1 exists.
std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

// The descriptors of a block one after another; stops at a bLength below 2 or one that runs
// past the block.
template <class Visit>
void forEachDescriptor(std::span<const std::uint8_t> block, Visit &&visit)
{
    std::size_t at = 0;
    while (at + 2 <= block.size()) {
        const std::size_t length = block[at];
        // The loop condition keeps `at` below the block size, so the subtraction cannot wrap. A
        // length of 0 would hold the walk in place for ever, and the lower bound of 2 lets
        // visitors read d[0] and d[1] unchecked.
        if (length < 2 || length > block.size() - at)
            return;
        if (!visit(block.subspan(at, length)))
            return;
        at += length;
    }
}

// bControlSize at `sizeAt`, bitmap after it, both cut to the descriptor; none when the size is
// 0 or lies outside the descriptor.
std::optional<std::vector<std::uint8_t>> controlBitmap(std::span<const std::uint8_t> descriptor, std::size_t sizeAt)
{
    if (descriptor.size() <= sizeAt || descriptor[sizeAt] == 0)
        return std::nullopt;
    // With 10 bytes and sizeAt 7, two bytes follow the size byte, so a declared size of 3 gives a
    // bitmap of 2.
    const std::size_t size = std::min<std::size_t>(descriptor[sizeAt], descriptor.size() - sizeAt - 1);
    const auto bitmap = descriptor.subspan(sizeAt + 1, size);
    return std::vector<std::uint8_t>(bitmap.begin(), bitmap.end());
}

void readUnitsAndTerminals(std::span<const std::uint8_t> block, UvcVideoControlInfo &info)
{
    forEachDescriptor(block, [&](std::span<const std::uint8_t> d) {
        if (d[1] != kTypeClassInterface || d.size() < 3)
            return true;
        if (d[2] == kVcProcessingUnit && d.size() > 7) {
            if (auto bitmap = controlBitmap(d, 7)) {
                // The id is set only together with its bitmap, so a unit without a usable bitmap
                // leaves both as they were.
                info.processingUnitId = d[3];
                info.processingUnitControls = std::move(bitmap);
            }
        } else if (d[2] == kVcInputTerminal) {
            if (auto bitmap = controlBitmap(d, 14))
                info.terminalControls = std::move(bitmap);
        }
        return true;
    });
}

} // namespace

UvcVideoControlInfo parseVideoControlConfiguration(std::span<const std::uint8_t> configuration, int interfaceNumber)
{
    UvcVideoControlInfo info;
    if (configuration.size() >= 4 && configuration[1] == kTypeConfiguration)
        configuration = configuration.first(std::min<std::size_t>(le16(configuration, 2), configuration.size()));

    std::size_t at = 0;
    std::size_t afterInterface = 0;
    forEachDescriptor(configuration, [&](std::span<const std::uint8_t> d) {
        // The visitor sees one descriptor without its position, so the offset is summed here. It
        // must advance before the early returns, or skipped descriptors would be missing from it.
        const std::size_t here = at;
        at += d.size();
        if (d[1] != kTypeInterface || d.size() < 9 || d[5] != kUvcVideoClass || d[6] != kUvcVideoControlSubclass)
            return true;
        if (interfaceNumber >= 0 && d[2] != interfaceNumber)
            return true;
        info.hasInterface = true;
        info.interfaceNumber = d[2];
        afterInterface = here + d.size();
        return false;
    });
    if (!info.hasInterface)
        return info;

    // The interface's first class-specific descriptor, before the next interface.
    const auto rest = configuration.subspan(afterInterface);
    std::optional<std::size_t> headerAt;
    std::size_t offset = 0;
    forEachDescriptor(rest, [&](std::span<const std::uint8_t> d) {
        // Any further interface descriptor ends the search, so a header that belongs to another
        // interface is not taken.
        if (d[1] == kTypeInterface)
            return false;
        if (d[1] == kTypeClassInterface) {
            headerAt = offset;
            return false;
        }
        offset += d.size();
        return true;
    });
    if (!headerAt)
        return info;
    // This span runs to the end of the configuration, not of the header, because the units and
    // terminals follow the header.
    const auto header = rest.subspan(*headerAt);
    const std::size_t headerLength = header[0];
    // Seven bytes cover the reads up to byte 6 below; the walk has already made sure that
    // headerLength bytes are present.
    if (headerLength < 7 || header[2] != kVcHeader)
        return info;
    info.uvcVersion = le16(header, 3);
    // A total of 50 with a header of 13 leaves 37 bytes of units and terminals to read.
    const std::size_t total = std::min<std::size_t>(le16(header, 5), header.size());
    if (total > headerLength)
        readUnitsAndTerminals(header.subspan(headerLength, total - headerLength), info);
    return info;
}

UvcVideoControlInfo parseUsbDescriptorsFile(std::span<const std::uint8_t> file, int activeConfiguration,
                                            int interfaceNumber)
{
    if (file.empty() || file[0] < 2 || file[0] > file.size())
        return {};
    std::optional<std::span<const std::uint8_t>> first;
    std::optional<std::span<const std::uint8_t>> active;
    std::size_t at = file[0];
    while (at + 6 <= file.size() && file[at + 1] == kTypeConfiguration) {
        const std::size_t total = le16(file, at + 2);
        // A total below 6 has no room for the value byte, and a total of 0 would keep the loop on
        // the same configuration.
        if (total < 6)
            break;
        const auto configuration = file.subspan(at, std::min(total, file.size() - at));
        if (!first)
            first = configuration;
        if (file[at + 5] == activeConfiguration) {
            active = configuration;
            break;
        }
        // Advances by the declared total, not the cut one, so a configuration that runs past the
        // file ends the loop.
        at += total;
    }
    const auto chosen = active ? active : first;
    if (!chosen)
        return {};
    return parseVideoControlConfiguration(*chosen, interfaceNumber);
}

} // namespace pravelo::devices
