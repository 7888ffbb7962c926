#pragma once
// Pictures and devices the virtual-camera tests share.

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

#include "output/virtualcamera/VirtualCameraImage.h"
#include "platform/FileVirtualCameraDevice.h"
#include "platform/PrivilegedRunner.h"

namespace pravelo::test {

// A BGRA picture whose every pixel differs from its left-right mirror: blue grows to the right,
// green downwards, red is a checkerboard of the column and row parity.
struct BgraPicture {
    BgraPicture(int width, int height) : width(width), height(height), bytes(static_cast<std::size_t>(width) * height * 4)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t *pixel = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
                pixel[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
                pixel[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
                pixel[2] = ((x / 8 + y / 8) % 2) ? 220 : 30;
                pixel[3] = 255;
            }
    }
    output::VirtualCameraImage image() const { return {bytes.data(), width, height, width * 4, false}; }

    int width;
    int height;
    std::vector<std::uint8_t> bytes;
};

// A scripted device with the studio's camera, recording into a file of the test's own folder.
struct RecordingDevice {
    RecordingDevice()
    {
        platform::FileVirtualCameraScript script;
        script.devices = {platform::scriptedVirtualCamera()};
        script.recordPath = folder.filePath(QStringLiteral("pictures.pvcr")).toStdString();
        device = std::make_shared<platform::FileVirtualCameraDevice>(script);
    }
    std::vector<platform::VirtualCameraRecord> records() const
    {
        return platform::readVirtualCameraRecords(device->script().recordPath);
    }
    template <class Change> void change(Change &&change)
    {
        platform::FileVirtualCameraScript script = device->script();
        change(script);
        device->setScript(script);
    }

    QTemporaryDir folder;
    std::shared_ptr<platform::FileVirtualCameraDevice> device;
};

// A launcher standing in for pkexec: it notes its arguments in the folder's file "launched" and
// exits with exitCode; gated, it first waits for the folder's file "go" (the test's moment to
// change the device, as the helper would). The helper is only checked, never run. The note is
// written beside the file and renamed into place, so a test that sees the file sees it whole.
inline platform::PrivilegedRunnerConfig standInLauncher(const QTemporaryDir &folder, int exitCode, const QString &helper,
                                                         bool gated = false)
{
    const QString launcher = folder.filePath(QStringLiteral("launcher"));
    const QString wait = gated ? QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(folder.filePath(QStringLiteral("go")))
                               : QString();
    QFile script(launcher);
    if (script.open(QIODevice::WriteOnly))
        script.write(QStringLiteral("#!/bin/sh\n{ cat '%1' 2>/dev/null; echo \"$@\"; } > '%1.part' && mv '%1.part' '%1'\n%2exit %3\n")
                         .arg(folder.filePath(QStringLiteral("launched")), wait)
                         .arg(exitCode)
                         .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::PrivilegedRunnerConfig config;
    config.launcher = launcher;
    config.helper = helper.isEmpty() ? launcher : helper;
    config.requireRootOwnedHelper = false;
    return config;
}

} // namespace pravelo::test
