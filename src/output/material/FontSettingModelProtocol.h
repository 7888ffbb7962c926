#pragma once
// The text settings both text materials carry (the small graphic and the text), through which
// the text editors work on either. The editors draw the text; the material only keeps what they
// read. Colours are six hex digits without "#"; alphas run from 0.0 to 1.0. A new material reads
// well over any picture: white text on a black fill at 60 %, in the desktop's interface font (an
// empty name, which the editors resolve).

#include <QImage>
#include <QString>

#include <cstdint>

namespace pravelo::output {

struct FontSettings {
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool strikeline = false;
    int64_t bgType = 0;
    QString bgColorHex = QStringLiteral("000000");
    double bgColorAlpha = 0.6;
    QString fontName;
    double fontSize = 14.0;
    QString fontColorHex = QStringLiteral("ffffff");
    double fontColorAlpha = 1.0;
    int64_t convertCase = 0;
    int64_t alinment = 0;
    QString contentText;
    double outline = 0.0;
    QString attStr; // the styled text as the editor last made it (Qt rich text)
};

class FontSettingModelProtocol {
public:
    virtual ~FontSettingModelProtocol() = default;
    virtual FontSettings &fontSettings() = 0;
    virtual const FontSettings &fontSettings() const = 0;
    // The background picture behind the text; a material without one answers a null image.
    virtual QImage bgImage() const = 0;
    virtual void setBgImage(const QImage &image) = 0;
};

} // namespace pravelo::output
