#pragma once
// The background picture of a small or full-frame graphic: one file per material in the data
// folder (platform::AppPaths::dataDir(), where uikit::saveTIFFToDocuments writes it), named after
// the material's id. The files hold TIFF data despite their ".png" names, so the reader goes by
// the content, which also reads a real PNG.
//
// A name comes from stored rows and is joined to the folder, so only the two per-id names are
// ever opened: anything else (another file of the folder, a path, "..") loads nothing.

#include <QImage>
#include <QString>

#include <cstdint>

namespace pravelo::output {

class MaterialBackgroundFile {
public:
    static constexpr const char *kSmallGraphicsPattern = "pravelo_materia_small_graphics_uid=%d.png";
    static constexpr const char *kFullFramePattern = "pravelo_materia_full_uid=%d.png";

    // pattern: one of the two above, which names the file of a material of that kind.
    explicit MaterialBackgroundFile(const char *pattern) : pattern_(pattern) {}

    // Names the file after uid.
    void nameByUid(int32_t uid) { name_ = QString::asprintf(pattern_, uid); }
    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    // The picture in the named file, read anew on every call; null without a safe name or a
    // readable file.
    QImage image() const { return load(name_); }
    // The picture the editor is about to save under the name.
    const QImage &pending() const { return pending_; }
    void setPending(const QImage &image) { pending_ = image; }

    // One of the two per-id names: "pravelo_materia_small_graphics_uid=<digits>.png" or
    // "pravelo_materia_full_uid=<digits>.png", nothing before or after.
    static bool isSafeName(const QString &name);
    static QImage load(const QString &name);
    // Deletes the file the pattern names for uid in the data folder, and no other: never a name
    // taken from a stored row, so a deleted material takes only its own picture with it. True when
    // no such file is left (also when there was none).
    static bool removeFileOf(const char *pattern, int32_t uid);
    // The same for this kind's file of uid.
    bool removeFileOfUid(int32_t uid) const { return removeFileOf(pattern_, uid); }

private:
    const char *pattern_;
    QString name_;
    QImage pending_;
};

} // namespace pravelo::output
