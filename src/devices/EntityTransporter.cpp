/*
 * Wraps media::QVStreamTransporter behind the EntityTransporter interface; each call of the
 * returned factory makes a new wrapper, and start and stop pass straight through to it.
 */
#include "devices/EntityTransporter.h"

namespace pravelo::devices {

namespace {
class RealTransporter : public EntityTransporter {
public:
    RealTransporter(const std::string &url, std::weak_ptr<media::QVStreamTransporterDelegate> delegate)
        : transporter_(url, std::move(delegate))
    {
    }
    bool start() override { return transporter_.start(); }
    void stop() override { transporter_.stop(); }

private:
    media::QVStreamTransporter transporter_;
};
} // namespace

TransporterFactory realTransporterFactory()
{
    // The delegate travels as a weak pointer, so holding a receiver does not by itself keep its
    // delegate alive.
    return [](const std::string &url, std::weak_ptr<media::QVStreamTransporterDelegate> delegate) {
        return std::make_unique<RealTransporter>(url, std::move(delegate));
    };
}

} // namespace pravelo::devices
