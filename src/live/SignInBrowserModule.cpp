#include "live/SignInBrowserModule.h"

#include "platform/Log.h"
#include "platform/ResourceLocator.h"

#include <QLibrary>

namespace pravelo::live {

SignInBrowserModule::SignInBrowserModule(QString path) : path_(std::move(path)) {}

SignInBrowserModule SignInBrowserModule::besideProgram()
{
    return SignInBrowserModule(QString::fromStdString(platform::ResourceLocator::module(kFileName).string()));
}

bool SignInBrowserModule::load()
{
    if (factory_)
        return true;
    // Never unloaded: QLibrary's destructor leaves the module in place.
    QLibrary library(path_);
    if (!library.load()) {
        error_ = library.errorString();
    } else if (auto factory = reinterpret_cast<SignInBrowserFactory>(library.resolve(kSignInBrowserFactory))) {
        factory_ = factory;
        error_.clear();
        PV_LOG_INFO("sign-in browser loaded from {}", path_.toStdString());
        return true;
    } else {
        // A module of another version: its interface may differ, nothing of it is used.
        error_ = library.errorString();
        library.unload();
    }
    PV_LOG_ERROR("the sign-in browser cannot be loaded: {}", error_.toStdString());
    return false;
}

} // namespace pravelo::live
