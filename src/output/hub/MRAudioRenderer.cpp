/*
 * Picks the playback implementation once, in the constructor, and sets it up there, so the calls
 * passed on later find a sink already made.
 */
#include "output/hub/MRAudioRenderer.h"

#include "output/hub/MRAudioSinkRenderers.h"
#include "platform/Log.h"

namespace pravelo::output {

MRAudioRenderer::MRAudioRenderer(int32_t format, bool preferredAudioQueue, int32_t sampleRate,
                                 const QString &deviceUid)
    : sampleFmt_(format), preferredAudioQueue_(preferredAudioQueue)
{
    if (preferredAudioQueue) {
        // A planar code leaves imp_ empty here, and the fallback below then takes the pulling
        // implementation.
        if (format == kS16 || format == kFloat)
            imp_ = std::make_unique<MRAudioQueueRenderer>();
        else
            PV_LOG_INFO("audio queue not support planar fmt, will use audio unit!");
    }
    if (!imp_)
        imp_ = std::make_unique<MRAudioUnitRenderer>();
    imp_->setupAudioRender(format, static_cast<double>(sampleRate), deviceUid);
}

MRAudioRenderer::~MRAudioRenderer()
{
    if (imp_)
        imp_->stop();
}

void MRAudioRenderer::setOutputVolume(float volume)
{
    // Kept as given, because outputVolume() reads this copy while the sink gets the value clamped
    // to 0..1.
    outputVolume_.store(volume);
    imp_->outputVolume(volume);
}

int MRAudioRenderer::bytesPerSample(int32_t format) { return (format == kFloat || format == kFloatPlanar) ? 4 : 2; }

bool MRAudioRenderer::isPlanar(int32_t format) { return format == kS16Planar || format == kFloatPlanar; }

} // namespace pravelo::output
