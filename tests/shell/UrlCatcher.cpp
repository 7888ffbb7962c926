/*
 * Routes the listed schemes to the `open` slot, which Qt finds by name, and unroutes the same list
 * on destruction.
 */
#include "UrlCatcher.h"

namespace pravelo::test {

namespace {
const char *const schemes[] = {"file", "http", "https"};
}

UrlCatcher::UrlCatcher()
{
    for (const char *scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const char *scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace pravelo::test
