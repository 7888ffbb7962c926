#pragma once
// An RTMP server for push tests: nginx with Debian's RTMP module on 127.0.0.1, in a private
// temporary prefix, recording every published stream of the application "live" as FLV. It can be
// stopped and started again on the same port, to play a server that goes away and comes back.
// Its application "refuse" refuses every stream it is asked to publish, as a server that does not
// know the stream key does (its publish hook answers 403).

#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pravelo::test {

class NginxRtmpServer {
public:
    static constexpr const char *kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

    NginxRtmpServer() : port_(freeTcpPort()), hookPort_(freeTcpPort())
    {
        char pattern[] = "/tmp/pravelo-nginx-XXXXXX";
        if (const char *dir = ::mkdtemp(pattern))
            prefix_ = dir;
        std::filesystem::create_directories(recordDir());
        // The workers may run as an unprivileged user: they must reach and write the record folder.
        ::chmod(prefix_.c_str(), 0755);
        ::chmod(recordDir().c_str(), 0777);
    }
    ~NginxRtmpServer()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(prefix_, ignored);
    }
    NginxRtmpServer(const NginxRtmpServer &) = delete;
    NginxRtmpServer &operator=(const NginxRtmpServer &) = delete;

    static bool available() { return std::filesystem::exists(kModule) && std::filesystem::exists("/usr/sbin/nginx"); }

    // Starts nginx and waits until it accepts connections (at most 10 s).
    bool start()
    {
        if (process_.running())
            return true;
        writeConfig();
        if (!process_.start({"/usr/sbin/nginx", "-p", prefix_ + "/", "-e", prefix_ + "/error.log", "-c",
                             prefix_ + "/nginx.conf"},
                            prefix_ + "/stderr.log"))
            return false;
        pravelo::test::waitUntil([this] { return tcpAccepts(port_) || !process_.running(); });
        return tcpAccepts(port_);
    }

    // Fast shutdown (SIGTERM): open connections are dropped.
    void stop(int signal = SIGTERM) { process_.kill(signal); }

    int port() const { return port_; }
    std::string url(const std::string &stream) const
    {
        return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
    }
    // An address whose stream the server refuses.
    std::string refusingUrl(const std::string &stream) const
    {
        return "rtmp://127.0.0.1:" + std::to_string(port_) + "/refuse/" + stream;
    }
    std::string recordDir() const { return prefix_ + "/rec"; }
    std::string errorLog() const { return prefix_ + "/error.log"; }

    // Recorded files of a stream ("<stream>-<time>.flv"), oldest name first.
    std::vector<std::string> recordings(const std::string &stream) const
    {
        std::vector<std::string> files;
        for (const auto &entry : std::filesystem::directory_iterator(recordDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(stream + "-", 0) == 0 && entry.path().extension() == ".flv")
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    void writeConfig() const
    {
        std::ofstream conf(prefix_ + "/nginx.conf");
        conf << "load_module " << kModule << ";\n"
             << "daemon off;\n"
             << "worker_processes 1;\n"
             << "pid " << prefix_ << "/nginx.pid;\n"
             << "error_log " << prefix_ << "/error.log info;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n"
             << "  access_log off;\n"
             << "  server { listen 127.0.0.1:" << hookPort_ << "; location / { return 403; } }\n"
             << "}\n"
             << "rtmp {\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << port_ << ";\n"
             << "    chunk_size 4096;\n"
             << "    application live {\n"
             << "      live on;\n"
             << "      record all;\n"
             << "      record_path " << recordDir() << ";\n"
             << "      record_unique on;\n"
             << "    }\n"
             << "    application refuse {\n"
             << "      live on;\n"
             << "      on_publish http://127.0.0.1:" << hookPort_ << "/publish;\n"
             << "    }\n"
             << "  }\n"
             << "}\n";
    }

    int port_;
    int hookPort_; // the publish hook's HTTP port
    std::string prefix_;
    Process process_;
};

} // namespace pravelo::test
