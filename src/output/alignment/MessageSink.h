#pragma once
// Where the delay estimator's diagnostic messages go. It shows nothing: a message at or
// above the sink's level only flushes standard output. An observer may be attached to see
// the formatted texts (diagnostics and tests); without one nothing is formatted.

#include <cstdint>
#include <functional>
#include <string>

namespace pravelo::alignment {

class MessageSink {
public:
    using Observer = std::function<void(int32_t level, const std::string &text)>;

    explicit MessageSink(int32_t level = 1)
        : level_(level)
    {
    }

    int32_t level() const { return level_; }
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // printf-style format.
    void message(int32_t level, const char *format, ...) const __attribute__((format(printf, 3, 4)));

private:
    int32_t level_;
    Observer observer_;
};

} // namespace pravelo::alignment
