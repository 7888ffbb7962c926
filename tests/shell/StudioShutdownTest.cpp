// The quit's shutdown step with the jobs running: a local recording, and the output hub fed by a
// camera (a USB camera over a generated picture and tone, in real time). Once the step returns the
// recording's file is finished and no picture or sound is handed to the jobs any more.

#include "shell/StudioShutdown.h"

#include "support/HubRig.h"
#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace pravelo;

namespace {

using pravelo::test::kWaitLimitMs; // a real-time camera on a busy machine under a sanitizer

// The names of an MP4 file's top-level boxes, in file order.
std::vector<std::string> topLevelBoxes(const std::string &path)
{
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8];
    while (in.read(reinterpret_cast<char *>(head), sizeof head)) {
        const std::uint32_t size = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                   (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
        names.emplace_back(reinterpret_cast<const char *>(head) + 4, 4);
        if (size < sizeof head) // a box up to the end, or a 64-bit size: not in a recording's layout
            break;
        in.seekg(static_cast<std::streamoff>(size - sizeof head), std::ios::cur);
    }
    return names;
}

TEST(StudioShutdownTest, FinishesTheRecordingAndLeavesNothingHandedOnAfterwards)
{
    pravelo::test::HubRig rig;
    rig.manager.jobs().startRecording();
    ASSERT_TRUE(rig.manager.jobs().recording());
    // Past the first key picture, so that a fragment is still open when the step comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.encoded.load() >= 3 * 30 && rig.encodedSound.load() > 0; }, kWaitLimitMs));

    shell::shutDownStudio({rig.manager.jobs(), {rig.camera}, rig.hub.get()});

    EXPECT_FALSE(rig.manager.jobs().recording());
    EXPECT_FALSE(rig.hub->isStreaming());
    const int pictures = rig.encoded.load();
    const int sounds = rig.encodedSound.load();
    QTest::qWait(1500); // many pictures' and sound blocks' time
    EXPECT_EQ(rig.encoded.load(), pictures);
    EXPECT_EQ(rig.encodedSound.load(), sounds);

    // A recording is fragmented so that it stays playable when the process dies; only a finished
    // one has its last fragment, the index after the header (sidx) and the fragment table at the
    // end (mfra).
    const std::vector<std::string> files = pravelo::test::recordings(rig.folder);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> boxes = topLevelBoxes(files[0]);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "mfra");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "sidx"), boxes.end());
    const pravelo::test::ProbeResult probe = pravelo::test::probe(files[0]);
    EXPECT_TRUE(probe.stream("video"));
    EXPECT_TRUE(probe.stream("audio"));
}

} // namespace
