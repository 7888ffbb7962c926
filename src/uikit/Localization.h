#pragma once
// The interface language installed on Qt's application object. Qt keeps one list of translators
// for the whole process, as tr() reads it, so there is one of these per process as well; it keeps
// nothing of the user's: the user's choice is stored by whoever holds the settings store
// (chooseLanguage, storedLanguage). Switching installs the language's translation (compiled into
// the program from resources/translations), which makes Qt send QEvent::LanguageChange to every
// widget, and then emits languageChanged() at once, for objects that are not widgets and views
// that retitle before the event comes. Qt's own texts (the file chooser, standard buttons) come
// from Qt's translation of the same language ("qtbase_ja.qm", "qtbase_zh_CN.qm" in Qt's
// translations folder), installed and switched with the studio's; without it they stay English.
// Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTranslator;

namespace pravelo::platform {
class UserDefaults;
}

namespace pravelo::uikit {

class Localization : public QObject {
    Q_OBJECT
public:
    // User-defaults key under which the user's chosen language is kept.
    static constexpr const char *kLanguageKey = "appLanguage";

    // The interface languages, in the order the language menu offers them.
    static const QStringList &supportedLanguages();

    // The language installed on the application object; made on first use (a QCoreApplication
    // must exist), in the language the system's preferred languages point to.
    static Localization &shared();

    ~Localization() override;

    QString currentLanguage() const { return current_; }

    // Makes code the current language and emits languageChanged(); stores nothing. False (and
    // nothing changes) for a code that is not one of supportedLanguages().
    bool setCurrentLanguage(const QString &code);

    // The user's choice: makes code the current language and keeps it in `store` for the next
    // start. False (and nothing changes or is stored) for an unsupported code.
    bool chooseLanguage(const QString &code, platform::UserDefaults &store);
    // The language kept in `store` by chooseLanguage(); none when nothing supported is kept.
    static std::optional<QString> storedLanguage(const platform::UserDefaults &store);

    // The system's preferred languages, most preferred first, as full tags with their script
    // ("zh-Hans-CN", "ja-Jpan-JP", "en-Latn-US") so that Simplified and Traditional Chinese differ.
    static QStringList systemPreferredLanguages();

    // The interface language that a list of preferred languages asks for: the first entry decides
    // by substring, "zh-Hans" before "ja", anything else English. None for an empty list.
    static std::optional<QString> languageForPreferredLanguages(const QStringList &preferred);

    // The name of Qt's own translation file for an interface language ("qtbase_ja"), empty for
    // English, whose texts Qt has in its source.
    static QString qtTranslationName(const QString &code);

signals:
    void languageChanged();

private:
    Localization();
    bool install(const QString &code);

    // Qt's own translation for code: installed in place of the former one, or none (English, or
    // the file missing: logged once as information).
    void installQtTranslation(const QString &code);

    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QTranslator> qtTranslator_;
    QString current_;
};

} // namespace pravelo::uikit
