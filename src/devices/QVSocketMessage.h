#pragma once
// The camera protocol's vocabulary: every command number and the name it travels under. Every
// control and search message carries both ("msgValue" and "msg"); replies come back under the
// name followed by "_resp". The table is fixed by the cameras' firmware: no number is derived
// from another.

#include <QString>

#include <cstddef>
#include <map>
#include <optional>

namespace pravelo::devices {

// A command number as sent in "msgValue".
using QVMsgCode = std::size_t;

class QVSocketMessage {
public:
    QVSocketMessage() = delete;

    // The whole table (110 entries), built once on first use; safe to call from any thread.
    static const std::map<QVMsgCode, QString> &messageWithCode();
    // The command's name, or nullopt (logged) when the number is not in the table.
    static std::optional<QString> getMessageWithCode(QVMsgCode code);

    // Suffix of every reply name.
    static constexpr const char *kReplySuffix = "_resp";
};

} // namespace pravelo::devices
