#pragma once
// Sends the studio's log to a file of its own while alive, so a test can read and count the
// lines it causes.

#include "platform/Log.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

namespace pravelo::test {

class LogFile {
public:
    explicit LogFile(log::Level level = log::Level::Info)
    {
        log::LogConfig config;
        config.directory = dir_.path().toStdString();
        config.level = level;
        log::init(config);
    }
    ~LogFile() { log::shutdown(); }
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    std::string text() const
    {
        log::flush();
        std::ifstream in(log::currentFile());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int count(const std::string &needle) const
    {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    QTemporaryDir dir_;
};

} // namespace pravelo::test
