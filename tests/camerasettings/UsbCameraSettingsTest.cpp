// A USB camera's settings through the manager: its read-out over the vendor HID reports and the
// settings sent as vendor operations, compared byte for byte with what the Tk5 peer of
// tools/camera-sim received.

#include "CameraBench.h"

namespace camtest {
namespace {

class UsbCameraTest : public CameraBench {};

TEST_F(UsbCameraTest, ReadsTheCameraFromItsDeviceAndTakesTheFilterAndMuteReplies)
{
    const EntityPtr entity = connectUsb();
    ASSERT_TRUE(entity);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->outputReports().size() >= mark + 4; }, kSettingsWaitMs));
    EXPECT_EQ(peer->outputReports().mid(mark, 4),
              (QList<QByteArray>{report("070b0100000000"), report("070b0800000000"), report("07062700000000"),
                                 report("07022200000000")}));

    // The replies: the colour filter (3) and the mute state (1) of the peer.
    QVDeviceBaseInfo &base = entity->baseInfo();
    QVDeviceImageInfo &image = entity->imageInfo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.filterType == 3 && base.micMute == 1; }, kSettingsWaitMs));

    // What the device held is copied.
    EXPECT_EQ(base.deviceName, "Tk5 Desk");
    EXPECT_EQ(base.SN, "TK5A0001");
    EXPECT_EQ(base.wifiSsid, "HomeNet");
    EXPECT_EQ(base.btMac, device->bt());
    EXPECT_EQ(base.wifiMac, device->mac());
    EXPECT_EQ(base.version, device->mcu());
    EXPECT_FALSE(base.version.isEmpty());
    EXPECT_EQ(base.frontLedMode, 1);
    EXPECT_EQ(base.backLedMode, 0);
    EXPECT_EQ(base.frontLedValue, 60);
    EXPECT_EQ(base.backLedValue, 30);
    EXPECT_EQ(image.hdr, device->hdrSwitch() ? 1 : 0);
    EXPECT_EQ(image.powerFrequence, 1);
    EXPECT_EQ(image.autoFlip, 1);
    EXPECT_EQ(image.exposureMetering, 2);
    EXPECT_EQ(image.hFlip, 1);
    EXPECT_EQ(image.vFlip, 0);
}

TEST_F(UsbCameraTest, SendsTheVendorOperationOfEachCodeWithTheModelsValues)
{
    const EntityPtr entity = connectUsb();
    ASSERT_TRUE(entity);
    manager->setCurrentDevice(entity);
    QVDeviceBaseInfo &base = entity->baseInfo();
    QVDeviceImageInfo &image = entity->imageInfo();
    image.powerFrequence = 2;
    image.hdr = 1;
    image.filterType = 5;
    image.hFlip = 1;
    image.vFlip = 0;
    image.exposureMetering = 3;
    image.autoFlip = 2;
    base.frontLedMode = 3;
    base.backLedMode = 0;
    base.frontLedValue = 40;
    base.backLedValue = 60;
    const qsizetype from = peer->outputReports().size();

    // The dictionary is ignored: the models hold what is sent. Codes without an operation send nothing.
    const QJsonObject ignored{{"state", 9}};
    for (QVMsgCode code : {6016, 6002, 6030, 6040, 6017, 6052, 6054, 6044, 6110, 6122, 11007, 15003, 15005})
        manager->sendSetting(code, ignored);
    const QList<QByteArray> expected{
        report("0706100000010102"), report("07061e0000010101"), report("0706280000010105"),
        report("0706340000010101"), report("0706360000010100"), report("070b100000010103"),
        report("070b0e0000010100"), report("070b0c000004040100283c"), report("070b0c000004040100283c"),
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingReports(*peer, from).size() >= expected.size(); }, kSettingsWaitMs));
    EXPECT_EQ(settingReports(*peer, from), expected);

    // Nothing reaches a camera over a control connection that a USB camera does not have.
    bool called = false;
    manager->setAccessPassword({{"needPassword", 0}, {"password", ""}}, [&](pravelo::devices::CameraAnswer) { called = true; });
    manager->setOpenStreamAddress(0, "", [&](pravelo::devices::CameraAnswer) { called = true; });
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace camtest
