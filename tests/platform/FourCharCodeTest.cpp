/*
 * Checks the packing of four-letter codes into 32-bit numbers and back, the V4L2 pixel format with
 * its opposite byte order, the size of a YU12 picture, and the rule that recognises the virtual
 * camera by card and driver name. Most tests are tables of input and expected result.
 */
#include <gtest/gtest.h>

#include "platform/FourCharCode.h"
#include "platform/VirtualCameraDevice.h"

using namespace pravelo::platform;

TEST(FourCharCode, PacksFourAsciiCharactersBigEndian)
{
    struct Case {
        const char *text;
        FourCharCode code;
    };
    // The first letter takes the top byte: "just" is 6A 75 73 74. Text must be four characters and
    // four bytes long, so the last three rows fail on one count or both.
    const Case cases[] = {
        {"just", 0x6A757374},
        {"scnt", 0x73636E74},
        {"dev#", 0x64657623},
        {"uid ", 0x75696420},
        {"stm#", 0x73746D23},
        {"glob", 0x676C6F62},
        {"BGRA", 0x42475241},
        {"jus", kInvalidFourCharCode},          // three characters
        {"justs", kInvalidFourCharCode},        // five
        {"", kInvalidFourCharCode},
        {"ju\xC3\xA9", kInvalidFourCharCode},   // "jué": four bytes, three characters
        {"j\xC3\xA9st", kInvalidFourCharCode},  // "jést": four characters, five bytes
        {"\xE2\x82\xAC", kInvalidFourCharCode}, // "€": three bytes, one character
    };
    for (const Case &c : cases)
        EXPECT_EQ(fourCharCode(c.text), c.code) << c.text;
    EXPECT_EQ(kInvalidFourCharCode, 0x3F3F3F3Fu);
}

TEST(FourCharCode, StringValueReadsMostSignificantFirstAndStopsAtZero)
{
    EXPECT_EQ(fourCharCodeString(0x6A757374), "just");
    EXPECT_EQ(fourCharCodeString(fourCharCode("uid ")), "uid ");
    // The third byte is zero, so the final 0x63 ("c") is dropped.
    EXPECT_EQ(fourCharCodeString(0x61620063), "ab");
    EXPECT_EQ(fourCharCodeString(0), "");
    EXPECT_EQ(fourCharCodeString(kInvalidFourCharCode), "????");
    EXPECT_EQ(fourCharCodeString(0x41FF4243), "A?BC"); // never invalid UTF-8
}

TEST(FourCharCode, V4L2PixelFormatsAreLittleEndian)
{
    // The same four letters give the two byte orders: they are not interchangeable.
    EXPECT_EQ(kPixelFormatYU12, 0x32315559u);
    EXPECT_EQ(fourCharCode("YU12"), 0x59553132u);
    EXPECT_EQ(yu12PictureBytes(1280, 720), 1280u * 720u * 3u / 2u);
    // Odd sides round up for chroma: 3 x 3 has 9 luma bytes and two planes of 2 x 2, 17 in all.
    EXPECT_EQ(yu12PictureBytes(3, 3), 9u + 2u * 4u);
    EXPECT_EQ(yu12PictureBytes(0, 720), 0u);
}

TEST(FourCharCode, OnlyOurCardOnTheLoopbackDriverIsTheVirtualCamera)
{
    struct Case {
        const char *card;
        const char *driver;
        bool matches;
    };
    // The card need only contain the name, in the same case; the driver must match in full.
    const Case cases[] = {
        {"Tovan Virtual Camera", "v4l2 loopback", true},
        {"Dummy Tovan Virtual Camera 2", "v4l2 loopback", true},
        {"Tovan Virtual Camera", "uvcvideo", false},
        {"Tovan Virtual", "v4l2 loopback", false},
        {"tovan virtual camera", "v4l2 loopback", false},
        {"Tovan Virtual Camera", "v4l2 loopback2", false},
        {"", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isVirtualCameraNode(c.card, c.driver), c.matches) << c.card << " / " << c.driver;
}
