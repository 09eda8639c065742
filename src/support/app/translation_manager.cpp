/*
 * Switches the program's language by loading two translators, one for Qt's texts and one for the
 * application's, and lists the languages whose files lie in the same folder. init() sets the
 * folder and the file name pattern, with %1 in place of the code, that both tasks use. The list is
 * built on first request and then kept, so init() has to come before that. Activation falls back
 * to English for a code that has no file and is not in the list, and it ends with
 * languageChanged().
 */
#include "support/app/translation_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "support/logs/debug_text.h"

ESL_DEBUG_GROUP(translation)

namespace {

// The context and keys under which a translation file describes its own language. They are looked
// up in the files, so a change here has to be made there too.
const char kLanguagesContext[] = "Supported Languages";
const char kLocaleKey[] = "__Locale__";
const char kEnglishNameKey[] = "__LanguageEnglish__";
const char kNativeNameKey[] = "__LanguageNative__";
const char kEnglish[] = "en";

QByteArray debugText(const QString& text)
{
    return toLocalDebugText(text);
}

// The code between the first "_" and the next "."; empty without a ".".
QString codeOfFileName(const QString& fileName)
{
    // "app_pt_BR.qm" has its first "_" at 3 and its "." at 9, which gives "pt_BR". Without a "_"
    // the search returns -1, so start is 0 and everything before the "." is taken as the code.
    const qsizetype start = fileName.indexOf(QLatin1Char('_')) + 1;
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'), start);
    return dot < 0 ? QString() : fileName.mid(start, dot - start);
}

// "Portuguese (Brazil)" from pt_BR; empty for a code QLocale does not know.
QString englishNameFromLocale(const QString& code)
{
    const QLocale locale(code);
    if (locale.language() == QLocale::C)
        return QString();
    const QString language = QLocale::languageToString(locale.language());
    if (locale.territory() == QLocale::AnyTerritory)
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

} // namespace

ITranslationManager* translationManager()
{
    return ESL_Singleton<TranslationManagerImpl>::instance();
}

TranslationManagerImpl::TranslationManagerImpl()
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::TranslationManagerImpl()\n");
    // Qt searches the translator installed last first: the application's
    // texts override Qt's.
    QCoreApplication::installTranslator(&qtTranslator_);
    // Both translators are installed once, still empty; __activateLanguage() later only loads new
    // content into them.
    QCoreApplication::installTranslator(&appTranslator_);
    // The keys are two-letter codes because averageSymbolLen() looks up only the first two
    // letters.
    const struct
    {
        const char* code;
        AverageSymbolLenInBytes length;
    } lengths[] = {
        {"zh", SymbolLenLarge},  {"fr", SymbolLenMedium}, {"ko", SymbolLenLarge},  {"sr", SymbolLenLarge},
        {"da", SymbolLenMedium}, {"de", SymbolLenMedium}, {"no", SymbolLenMedium}, {"sl", SymbolLenLarge},
        {"nl", SymbolLenMedium}, {"he", SymbolLenLarge},  {"pl", SymbolLenMedium}, {"es", SymbolLenMedium},
        {"en", SymbolLenSmall},  {"it", SymbolLenMedium}, {"pt", SymbolLenMedium}, {"sv", SymbolLenMedium},
        {"fi", SymbolLenMedium}, {"ja", SymbolLenLarge},  {"ru", SymbolLenLarge},  {"uk", SymbolLenLarge},
    };
    for (const auto& entry : lengths)
        symbolLengths_.insert(QString::fromLatin1(entry.code), entry.length);
}

TranslationManagerImpl::~TranslationManagerImpl()
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::~TranslationManagerImpl()\n");
    // This may run after the application object is gone, and then there is nothing to take the
    // translators out of.
    if (QCoreApplication::instance() != nullptr)
    {
        QCoreApplication::removeTranslator(&appTranslator_);
        QCoreApplication::removeTranslator(&qtTranslator_);
    }
}

void TranslationManagerImpl::init(const QString& folder, const QString& pattern)
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::init(): %s, %s\n", debugText(folder).constData(),
                    debugText(pattern).constData());
    folder_ = folder;
    pattern_ = pattern;
}

bool TranslationManagerImpl::activateLanguage(const QString& code)
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::activateLanguage(%s)\n", debugText(code).constData());
    return __activateLanguage(code);
}

bool TranslationManagerImpl::activateSystemLanguage()
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::activateSystemLanguage()\n");
    return activateLanguage(QLocale::system().name());
}

ITranslationManager::LanguageList TranslationManagerImpl::supportedLanguages()
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::supportedLanguages()\n");
    if (!listBuilt_)
    {
        ESL_DEBUG_PRINT(2, "TranslationManagerImpl::supportedLanguages() -- supported languages buffer "
                           "initialization\n");
        getLanguagesList(&languages_);
        listBuilt_ = true;
    }
    return languages_;
}

bool TranslationManagerImpl::isLanguageSupportedByOS(const QString& code) const
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::isLanguageSupportedByOS(%s)\n", debugText(code).constData());
    return true;
}

ITranslationManager::AverageSymbolLenInBytes TranslationManagerImpl::averageSymbolLen(const QString& code) const
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::averageSymbolLen(%s)\n", debugText(code).constData());
    // "pt_BR" is cut to "pt" and gives SymbolLenMedium; a language the table lacks gets
    // SymbolLenLarge.
    return symbolLengths_.value(code.left(2), SymbolLenLarge);
}

bool TranslationManagerImpl::isLanguagePresent(const QString& code)
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::isLanguagePresent(%s)\n", debugText(code).constData());
    // The code must equal a listed one exactly: with only a file for "de", "de_DE" is not present,
    // although activating it can still load that file.
    return supportedLanguages().contains(code);
}

bool TranslationManagerImpl::__activateLanguage(const QString& code)
{
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::__activateLanguage(%s)\n", debugText(code).constData());
    // Without delimiters or suffix of our own, Qt falls back from de_DE to de.
    (void)qtTranslator_.load(QStringLiteral("qt_%1.qm").arg(code), folder_);
    // Loading discards the translator's earlier content even when it fails, so no texts of the
    // previous language linger.
    bool active = appTranslator_.load(pattern_.arg(code), folder_);
    if (!active)
    {
        // English needs no file: with the translator empty, the texts show as they are written in
        // the source. Testing for it first also ends the recursion below, which asks for English.
        if (code == QLatin1String(kEnglish))
        {
            ESL_DEBUG_PRINT(4, "TranslationManagerImpl::__activateLanguage() -- English with no translation file "
                               "activated\n");
            active = true;
        }
        else if (!isLanguagePresent(code))
        {
            ESL_DEBUG_PRINT(4, "TranslationManagerImpl::__activateLanguage() -- requested locale is not supported, "
                               "activating English instead\n");
            // The result is that of activating English, so true does not mean that the requested
            // language is active; currentLocale_ tells which one is. A listed code whose file does
            // not load skips this branch and returns false, but still sets currentLocale_ and
            // emits the signal.
            return __activateLanguage(QString::fromLatin1(kEnglish));
        }
    }
    // The locale named in the file wins over the requested code, since Qt may have fallen back: a
    // request for "de_DE" that loaded the "de" file gives "de" if the file says so.
    currentLocale_ = appTranslator_.translate(kLanguagesContext, kLocaleKey);
    if (currentLocale_.isEmpty())
    {
        ESL_DEBUG_PRINT(2,
                        "TranslationManagerImpl::__activateLanguage(%s) -- locale in translation file is not "
                        "specified\n",
                        debugText(code).constData());
        currentLocale_ = code;
    }
    emit languageChanged();
    return active;
}

void TranslationManagerImpl::getLanguagesList(LanguageList* list) const
{
    ESL_ASSERT(list);
    ESL_DEBUG_PRINT(2, "TranslationManagerImpl::getLanguagesList()\n");
    QString filter = pattern_;
    // A pattern "app_%1.qm" becomes the filter "app_*.qm". nameFiltersFromString() splits at
    // semicolons or spaces, so a pattern holding either would turn into several filters.
    filter.replace(QLatin1String("%1"), QLatin1String("*"));
    const QDir folder(folder_, QString(), QDir::Name | QDir::IgnoreCase);
    bool englishFound = false;
    for (const QString& fileName : folder.entryList(QDir::nameFiltersFromString(filter)))
    {
        const LanguageInfo info = languageInfoOf(folder.filePath(fileName), fileName);
        englishFound = englishFound || info.code == QLatin1String(kEnglish);
        list->insert(info.code, info);
    }
    // English can be activated without a file, so it is listed even when the folder has none for
    // it or does not exist.
    if (!englishFound)
    {
        const QString english = QStringLiteral("English");
        list->insert(QString::fromLatin1(kEnglish), {QString::fromLatin1(kEnglish), english, english, english});
    }
}

ITranslationManager::LanguageInfo TranslationManagerImpl::languageInfoOf(const QString& path,
                                                                         const QString& fileName) const
{
    // A translator of its own, never installed, reads the names without disturbing the active
    // language. If the file does not load, the lookups come back empty: the English name is then
    // derived from the code, and the native name stays empty.
    QTranslator translator;
    (void)translator.load(path);
    LanguageInfo info;
    info.code = codeOfFileName(fileName);
    info.englishName = translator.translate(kLanguagesContext, kEnglishNameKey);
    if (info.englishName.isEmpty())
        info.englishName = englishNameFromLocale(info.code);
    info.nativeName = translator.translate(kLanguagesContext, kNativeNameKey);
    info.currentEnglishName = QCoreApplication::translate(kLanguagesContext, kEnglishNameKey);
    return info;
}
