#pragma once
// The loopback HTTP peer (tests/support/http_peer.py) from a test: it serves the files of a
// folder on a port of its own (over HTTPS when given a certificate), answers chosen paths with a
// status, a redirect, slowly, cut short, late or not at all, and logs every request so a test can count what
// reached it and read what each POST's form held.

#include "support/PeerProcess.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>


namespace pravelo::test {

class HttpPeer {
public:
    // One misbehaviour for one path ("/a.mp4"): kind "status", "throttle" (bytes per second),
    // "truncate" (bytes sent before the connection closes), "empty" (a status with no body),
    // "hold" (no answer until release()) or "close" (the connection closes unanswered).
    struct Rule {
        std::string path;
        std::string kind;
        long long value = 0;
    };

    // Answers path with 302 Found to the address `to`; call before start().
    void redirect(const std::string &path, const std::string &to) { redirects_.push_back(path + "=redirect:" + to); }

    // Serve HTTPS with this certificate and key (PEM files); call before start().
    void useTls(const std::string &certificate, const std::string &key)
    {
        certificate_ = certificate;
        key_ = key;
    }

    // Serves on this loopback address too (same port); call before start().
    void alsoServeOn(const std::string &host) { alsoOn_.push_back(host); }

    // Starts serving root; false when the peer did not come up.
    bool start(const std::string &root, const std::string &logPath, const std::vector<Rule> &rules = {})
    {
        logPath_ = logPath;
        std::vector<std::string> argv{"python3", httpPeerScript(), "--root", root, "--log", logPath};
        if (!certificate_.empty()) {
            argv.insert(argv.end(), {"--tls", certificate_, key_});
        }
        for (const std::string &host : alsoOn_) {
            argv.push_back("--also-on");
            argv.push_back(host);
        }
        for (const Rule &rule : rules) {
            argv.push_back("--rule");
            argv.push_back(rule.path + "=" + rule.kind + ":" + std::to_string(rule.value));
        }
        for (const std::string &redirect : redirects_) {
            argv.push_back("--rule");
            argv.push_back(redirect);
        }
        if (!process_.start(argv, logPath + ".stderr", true))
            return false;
        std::string line;
        // Python's start takes long on a loaded machine.
        if (!process_.readLine(line, std::chrono::seconds(60)) || line.rfind("ready ", 0) != 0)
            return false;
        port_ = std::stoi(line.substr(6));
        return true;
    }

    int port() const { return port_; }
    std::string url(const std::string &path) const { return urlOn("127.0.0.1", path); }
    // The address of path on another host the peer serves (alsoServeOn).
    std::string urlOn(const std::string &host, const std::string &path) const
    {
        return (certificate_.empty() ? "http://" : "https://") + host + ":" + std::to_string(port_) + path;
    }

    // Lets held requests ("hold") be answered, now and from now on.
    void release() const { std::ofstream(logPath_ + ".release") << "release\n"; }

    // What each POST to path carried, in arrival order: the JSON the peer logged for it
    // ({"contentType", "size", "parts": [{"name", "filename", "type", "size", "sha256", "value"}]}).
    std::vector<std::string> posts(const std::string &path) const
    {
        std::vector<std::string> forms;
        const std::string head = "POST " + path + " ";
        for (const std::string &line : requests())
            if (line.rfind(head, 0) == 0)
                forms.push_back(line.substr(head.size()));
        return forms;
    }

    // The logged requests, one line each: "<method> <path> range=<...> paths=<n>".
    std::vector<std::string> requests() const
    {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }
    // How many GET requests asked for path.
    int gets(const std::string &path) const
    {
        int count = 0;
        for (const std::string &line : requests())
            if (line.rfind("GET " + path + " ", 0) == 0)
                ++count;
        return count;
    }
    // How many GET requests read path from its start (no Range, or "bytes=0-"): one per fetch of
    // a file, however often the reader then seeks.
    int fetchesFromStart(const std::string &path) const
    {
        int count = 0;
        for (const std::string &line : requests())
            if (line.rfind("GET " + path + " range=- ", 0) == 0 || line.rfind("GET " + path + " range=bytes=0- ", 0) == 0)
                ++count;
        return count;
    }
private:
    pravelo::test::Process process_;
    std::string logPath_;
    std::vector<std::string> redirects_;
    std::string certificate_;
    std::string key_;
    std::vector<std::string> alsoOn_;
    int port_ = 0;
};

} // namespace pravelo::test
