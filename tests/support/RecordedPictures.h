#pragma once
// For local-recording tests: which stamped pictures (pravelo::test::stampIndexBlocks) a recorded file
// holds, read back with ffmpeg; and the wait that keeps a feed from outrunning the recording's
// encoder. The encoder drops its oldest waiting picture or sound when it falls behind (by design,
// for a live push), so a loaded test machine would look like a lost picture; a feed that waits for
// room first loses nothing, whatever the load.

#include "output/jobs/QVGlobalManger.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pravelo::test {

// The picture indices in a recording of pictures `width` wide, in file order.
inline std::vector<std::int64_t> recordedIndices(const std::string &path, int width)
{
    const std::string greyPath = path + ".grey";
    const auto run = pravelo::test::runWithInput(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-vf", "crop=iw:16:0:0,format=gray", "-f", "rawvideo", greyPath},
        "/dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(greyPath, std::ios::binary);
    const std::string grey((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t size = static_cast<size_t>(width) * pravelo::test::kIndexRows;
    std::vector<std::int64_t> indices;
    for (size_t at = 0; at + size <= grey.size(); at += size)
        indices.push_back(pravelo::test::readIndexBlocks(reinterpret_cast<const uint8_t *>(grey.data() + at), width));
    return indices;
}

// Waits until the running recording's encoder has room for one more picture (or sound chunk).
inline bool roomInRecording(pravelo::output::QVGlobalManger &manager, bool picture)
{
    const bool room = pravelo::test::waitUntil([&] {
        const auto handler = manager.fanOut().record();
        if (!handler)
            return true;
        const auto &encoder = handler->encoder();
        return picture ? encoder.queuedPictures() + encoder.picturesToCompose() < 6
                       : encoder.queuedChunks() < pravelo::media::QVEncoder::kMaxQueuedChunks - 4;
    }, std::chrono::seconds(20));
    if (!room) {
        // What the encoder held when the wait ran out, for the failure that follows.
        const auto handler = manager.fanOut().record();
        const pravelo::media::QVEncoder *encoder = handler ? &handler->encoder() : nullptr;
        ADD_FAILURE() << "no room in the recording's encoder for 20 s: " << (encoder ? "" : "no recording")
                      << (encoder ? " running " + std::to_string(encoder->isRunning()) + ", pictures " +
                                        std::to_string(encoder->queuedPictures()) + " + " +
                                        std::to_string(encoder->picturesToCompose()) + ", sound chunks " +
                                        std::to_string(encoder->queuedChunks())
                                  : std::string());
    }
    return room;
}

} // namespace pravelo::test
