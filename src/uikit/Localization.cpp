/*
 * Keeps the studio's translator and Qt's own translator for the same language installed on the
 * application object. The constructor takes the start language from the system's list, while
 * setCurrentLanguage() and chooseLanguage() switch it later; all of them go through install().
 * That method touches translator_, qtTranslator_ and current_ only after the studio's file has
 * loaded, so a failed load leaves the former language whole.
 */
#include "uikit/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pravelo::uikit {

using namespace pravelo::platform;

namespace {

QString translationFile(const QString &code)
{
    // "zh-Hans" is stored as pravelo_zh_Hans.qm: file names keep to one separator style.
    return QStringLiteral(":/i18n/pravelo_%1.qm").arg(QString(code).replace(QLatin1Char('-'), QLatin1Char('_')));
}

} // namespace

const QStringList &Localization::supportedLanguages()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh-Hans")};
    return codes;
}

Localization &Localization::shared()
{
    static Localization *instance = new Localization(); // lives as long as the process
    return *instance;
}

Localization::Localization()
{
    // An empty system list means English, and English is also the second try when the picked file
    // does not load. Should that fail too, current_ stays empty, so a later setCurrentLanguage()
    // tries the load again.
    const QString code = languageForPreferredLanguages(systemPreferredLanguages()).value_or(QStringLiteral("en"));
    if (!install(code))
        install(QStringLiteral("en"));
}

Localization::~Localization()
{
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
}

QString Localization::qtTranslationName(const QString &code)
{
    if (code == QLatin1String("ja"))
        return QStringLiteral("qtbase_ja");
    if (code == QLatin1String("zh-Hans"))
        return QStringLiteral("qtbase_zh_CN");
    return {};
}

void Localization::installQtTranslation(const QString &code)
{
    // Stays null for English and after a failed load. The former translator is removed below in
    // those cases too, so a switch from "ja" to "en" takes Qt's Japanese texts away.
    std::unique_ptr<QTranslator> translator;
    const QString name = qtTranslationName(code);
    if (!name.isEmpty()) {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        translator = std::make_unique<QTranslator>();
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator.get());
        } else {
            PV_LOG_INFO("Localization: Qt's translation {} is not in {}; Qt's own dialogs stay in English",
                        name.toStdString(), folder.toStdString());
            translator.reset();
        }
    }
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
    qtTranslator_ = std::move(translator);
}

bool Localization::install(const QString &code)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(translationFile(code))) {
        PV_LOG_ERROR("Localization::install: no translation for {}", code.toStdString());
        return false;
    }
    // The new translation goes in before the old one leaves, so no lookup in between falls back
    // to bare keys.
    QCoreApplication::installTranslator(translator.get());
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    translator_ = std::move(translator);
    installQtTranslation(code);
    current_ = code;
    return true;
}

bool Localization::setCurrentLanguage(const QString &code)
{
    if (!supportedLanguages().contains(code)) {
        PV_LOG_WARN("Localization::setCurrentLanguage: unsupported language {}", code.toStdString());
        return false;
    }
    // Picking the current language again skips the load but still emits languageChanged(), so
    // listeners must cope with a signal that brings no change.
    if (code != current_ && !install(code))
        return false;
    emit languageChanged();
    return true;
}

bool Localization::chooseLanguage(const QString &code, UserDefaults &store)
{
    // The switch comes first, so a language that cannot be installed is not stored. A failed sync
    // is only logged and the result stays true, because the language is already in force for this
    // run.
    if (!setCurrentLanguage(code))
        return false;
    store.setValue(QString::fromLatin1(kLanguageKey), code);
    if (!store.sync())
        PV_LOG_WARN("Localization: the chosen language {} could not be stored", code.toStdString());
    return true;
}

std::optional<QString> Localization::storedLanguage(const UserDefaults &store)
{
    const QString code = store.stringValue(QString::fromLatin1(kLanguageKey));
    if (!supportedLanguages().contains(code))
        return std::nullopt;
    return code;
}

QStringList Localization::systemPreferredLanguages()
{
    QStringList tags;
    for (const QString &ui : QLocale::system().uiLanguages()) {
        const QLocale locale(ui);
        if (locale.language() == QLocale::C)
            continue;
        // Qt lists "zh-CN" first; the script it implies is what tells Simplified Chinese apart.
        QStringList parts{QLocale::languageToCode(locale.language())};
        if (locale.script() != QLocale::AnyScript)
            parts << QLocale::scriptToCode(locale.script());
        if (locale.territory() != QLocale::AnyTerritory)
            parts << QLocale::territoryToCode(locale.territory());
        const QString tag = parts.join(QLatin1Char('-'));
        // Entries such as "zh-CN" and "zh-Hans-CN" rebuild to the same tag; the first one keeps
        // its place, which preserves the order of preference.
        if (!tags.contains(tag))
            tags << tag;
    }
    return tags;
}

std::optional<QString> Localization::languageForPreferredLanguages(const QStringList &preferred)
{
    if (preferred.isEmpty())
        return std::nullopt;
    // Later entries are not consulted: "fr-Latn-FR" followed by "ja-Jpan-JP" gives English, and so
    // does "zh-Hant-TW".
    const QString &first = preferred.first();
    if (first.contains(QLatin1String("zh-Hans")))
        return QStringLiteral("zh-Hans");
    if (first.contains(QLatin1String("ja")))
        return QStringLiteral("ja");
    return QStringLiteral("en");
}

} // namespace pravelo::uikit
