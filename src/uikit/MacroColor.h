#pragma once
// The fixed dark palette and the 1280 x 720 design canvas the interface is drawn on, plus the
// conversions between colours and the hex strings that views, material records and the colour
// picker use to name colours.

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <array>

namespace pravelo::uikit {

namespace MacroColor {
inline constexpr const char *homeBackground = "#214751";
inline constexpr const char *darkBackground = "#071B24";
inline constexpr const char *deepBlue = "#083243";
inline constexpr const char *panelBackground = "#0D2534";
inline constexpr const char *listBackground = "#0A171F";
inline constexpr const char *themeBlue = "#3BABF5";
inline constexpr const char *selectedBlue = "#2D9BFF";
inline constexpr const char *buttonBorder = "#375184";
inline constexpr const char *lineColor = "#31446A";
inline constexpr const char *warningRed = "#FF5866";
inline constexpr const char *secondaryText = "#949597";
inline constexpr const char *darkGrayText = "#737373";
inline constexpr const char *lightGrayText = "#A0A0A0";
inline constexpr const char *sheetGradientStart = "#0D283E";
inline constexpr const char *sheetGradientEnd = "#0C3E53";
inline constexpr const char *buttonGradientStart = "#5B81FF";
inline constexpr const char *buttonGradientEnd = "#84CCE6";
} // namespace MacroColor

// Sizes in points (here: device-independent pixels).
namespace MacroConstant {
inline constexpr double canvasWidth = 1280;
inline constexpr double canvasHeight = 720;
inline constexpr double titlebarHeight = 48;
inline constexpr double screenWidth = 956;
inline constexpr double tabbarHeight = 80;
inline constexpr double assistWidth = 324;
} // namespace MacroConstant

// A colour from "RRGGBB" or "RRGGBBAA" (alpha last), blanks around and one leading "#" allowed.
// Never fails: what cannot be read is the number 0, so opaque black for six digits and
// transparent black for eight. An eight-digit string carries its own alpha and ignores `alpha`.
QColor colorFromHexString(QStringView hexString, double alpha = 1.0);
inline QColor colorFromHexString(const char *hexString, double alpha = 1.0)
{
    return colorFromHexString(QString::fromLatin1(hexString), alpha);
}

// "#RRGGBB" in upper case; alpha is not written; each component is cut, not rounded, to 8 bits.
QString hexString(const QColor &color);

// Red, green, blue and alpha in sRGB, each 0..1.
std::array<double, 4> sRGBComponents(const QColor &color);

// An image of `size` filled with an evenly spaced linear gradient of `colors` running at
// `angleDegrees` (0 left to right, 90 bottom to top, 270 top to bottom); a null image when the
// colours are fewer than two.
QImage gradientImage(const QList<QColor> &colors, const QSizeF &size, double angleDegrees);

// Writes the image as TIFF under `fileName` in the data folder (created when missing), whatever
// the name's extension says, and returns the file's URL as a string; empty on failure (logged),
// which leaves any earlier file of that name as it was.
QString saveTIFFToDocuments(const QImage &image, const QString &fileName);

} // namespace pravelo::uikit
