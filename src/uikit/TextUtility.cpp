#include "uikit/TextUtility.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pravelo::uikit {

namespace {

// Where the `count`-th character ends, in UTF-16 units; the text's length when it is shorter.
// `counted` receives how many characters were passed.
qsizetype endOfCharacters(const QString &text, int count, int *counted)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++seen;
    }
    if (counted)
        *counted = seen;
    return position;
}

} // namespace

int characterCount(const QString &text)
{
    int counted = 0;
    endOfCharacters(text, INT_MAX, &counted);
    return counted;
}

QString prefixSubstring(const QString &text, int count)
{
    if (count <= 0)
        return {};
    return text.left(endOfCharacters(text, count, nullptr));
}

int largestFittingPixelSize(QFont font, const QString &text, double width, int largest, int smallest)
{
    for (int size = largest; size > smallest; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return size;
    }
    return smallest;
}

namespace {
constexpr const char *kElidesTextProperty = "elidesText";
}

int lineHeight(const QFont &font)
{
    // A Latin letter with a descender beside a Han character and kana of each language: the line
    // is as tall as the tallest font it is drawn in.
    static const QString sample = QStringLiteral("Ag\u6F22\u8BED\u3042\u30A2");
    const QFontMetricsF metrics(font);
    const QRectF line = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, sample);
    return static_cast<int>(std::ceil(std::max(line.height(), metrics.height())));
}

void setElidesText(QWidget *widget)
{
    widget->setProperty(kElidesTextProperty, true);
}

bool elidesText(const QWidget *widget)
{
    return widget->property(kElidesTextProperty).toBool();
}

} // namespace pravelo::uikit
