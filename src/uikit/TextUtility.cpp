#include "uikit/TextUtility.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <QWidget>

#include <climits>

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

void setElidesText(QWidget *widget)
{
    widget->setProperty(kElidesTextProperty, true);
}

bool elidesText(const QWidget *widget)
{
    return widget->property(kElidesTextProperty).toBool();
}

} // namespace pravelo::uikit
