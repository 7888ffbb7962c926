#pragma once
// The settings a camera keeps and reports: its image adjustments with their ranges, its image
// switches, both lights, its power options, its power-button action, its open stream and its
// microphone source. The get commands answer from this state and the set commands change it; the
// defaults differ from one another so that a test sees a value land in the wrong field.

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace pravelo::camsim {

// One adjustable image setting as the camera reports it.
struct ImageRange {
    int value = 0;
    int defaultValue = 0;
    int minValue = 0;
    int maxValue = 0;
};

struct CameraSettings {
    // By the name the commands share after "get_" / "set_": "brightness", "contrast", "hue",
    // "saturation", "white_balance", "black_light", "exposure", "sharpness", "shadow".
    QMap<QString, ImageRange> images{
        {QStringLiteral("exposure"), {3, 0, -6, 6}},
        {QStringLiteral("brightness"), {55, 50, 0, 100}},
        {QStringLiteral("shadow"), {12, 10, 1, 20}},
        {QStringLiteral("sharpness"), {4, 5, 2, 9}},
        {QStringLiteral("contrast"), {61, 60, 11, 99}},
        {QStringLiteral("saturation"), {72, 70, 21, 98}},
        {QStringLiteral("hue"), {5000, 5600, 2800, 6500}},
        {QStringLiteral("black_light"), {2, 1, 0, 3}},
        {QStringLiteral("white_balance"), {4600, 5200, 2000, 7000}},
    };
    int filterType = 5;
    int hdr = 1;
    int horizontalFlip = 0;
    int verticalFlip = 1;
    int autoFlip = 2;
    int powerLineFrequency = 2;
    int metering = 3;
    int whiteBalanceMode = 1;
    // By "ledIndex": 0 the front light, 1 the back light.
    std::array<int, 2> ledMode{3, 0};
    std::array<int, 2> ledBrightness{40, 60}; // a fractional brightness keeps its whole part
    int autoTurnOff = 1;
    int standbyTime = 600;
    int powerExternal = 0;
    int startupByUsbCable = 1;
    int powerButtonAction = 3;
    int openStreamState = 1;
    QString openStreamAddress = QStringLiteral("rist://192.168.7.50:6100");
    int mic = 1; // 0 internal, 1 wireless, 2 corded
};

// The answer body (with "code") of a settings command, after the command has acted on the
// settings; nothing for a command that is not about settings.
std::optional<QJsonObject> settingsAnswer(const QString &command, const QJsonObject &value, CameraSettings &settings);

} // namespace pravelo::camsim
