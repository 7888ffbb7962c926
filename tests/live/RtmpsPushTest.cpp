// An rtmps push reaches only a server whose certificate is for the address's name and comes from a
// trusted authority: a TLS relay in front of nginx plays the server, with the development web
// certificate (127.0.0.1, localhost) or the cameras' certificate (another name, same authority).

#include "SimTls.h"
#include "media/push/MuxerOutput.h"
#include "media/push/QVPushOutput.h"
#include "support/NginxRtmpServer.h"
#include "support/TestPaths.h"
#include "support/TlsRelay.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

using namespace pravelo;
using pravelo::test::NginxRtmpServer;

namespace {

struct CodecContexts {
    CodecContexts()
    {
        video->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codec_id = AV_CODEC_ID_H264;
        video->width = 640;
        video->height = 360;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->framerate = AVRational{30, 1};
        video->time_base = AVRational{1, 30};
        audio->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codec_id = AV_CODEC_ID_AAC;
        audio->sample_rate = 44100;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, 44100};
    }
    ~CodecContexts()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
    }
    AVCodecContext *video = avcodec_alloc_context3(nullptr);
    AVCodecContext *audio = avcodec_alloc_context3(nullptr);
};

} // namespace

TEST(RtmpsPush, OpensOnlyToAServerWithATrustedCertificateForItsName)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    const std::string caFile = test::devCertDir() + "/ca.pem";
    struct Case {
        const char *certificate;
        std::string trust;
        bool opens;
    };
    const Case cases[] = {
        {"web", caFile, true},     // the address's name, a trusted authority
        {"web", "", false},        // the system's store does not know the development authority
        {"camera", caFile, false}, // a trusted authority, but a certificate for another name
    };
    const std::string before = media::MuxerOutput::tlsTrustFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " trusting '" + c.trust + "'");
        const QString dir = QString::fromStdString(test::devCertDir()) + "/";
        test::TlsRelay relay(QSslCertificate(test::readFile(dir + c.certificate + ".pem")),
                             QSslKey(test::readFile(dir + c.certificate + ".key"), QSsl::Rsa),
                             static_cast<quint16>(server.port()));
        ASSERT_NE(relay.port(), 0);
        media::MuxerOutput::setTlsTrustFile(c.trust);
        CodecContexts codecs;
        media::QVPushOutput push;
        push.setIOTimeout(60'000'000); // a handshake on a busy machine may be slow
        const bool opened =
            push.open(codecs.audio, codecs.video, "rtmps://127.0.0.1:" + std::to_string(relay.port()) + "/live/key", 0);
        EXPECT_EQ(opened, c.opens) << push.openErrorApi() << " " << push.openError();
        if (!c.opens) {
            EXPECT_EQ(push.openErrorApi(), "tls"); // told apart from a server that refused the stream
        }
        push.close();
    }
    media::MuxerOutput::setTlsTrustFile(before);
}
