/*
 * Tests a translation manager on a temporary folder that starts empty and gets just the files a
 * test puts there. The manager is created and initialised at the first call of manager(), so files
 * go in before that call. Activating a language changes the texts of the whole application, which
 * is why the checks look texts up through QCoreApplication as well as asking the manager. A
 * counter fed by the languageChanged signal shows how often an activation announces itself.
 */
#include "support/app/translation_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/temp_folder.h"
#include "support/widgets/translatable_common.h"

namespace {

// The language code takes the place of %1, so "pemtor_de.qm" is the file for "de" and "qt_de.qm"
// does not match.
const QString kPattern = QStringLiteral("pemtor_%1.qm");

// Looks a text up in the translators now installed in the application. Qt returns the source text
// itself when none of them has it, so an unchanged result means "not translated".
QString translated(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source);
}

// A translations folder holding some of the compiled test files, and a
// manager of its own on it.
class TranslationManagerTest : public ::testing::Test
{
protected:
    // The assertion needs a void function and leaves only this helper when it fails; the calling
    // test still goes on.
    void provide(std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            ASSERT_TRUE(QFile::copy(QStringLiteral(PEMTOR_TEST_TRANSLATIONS "/") + file, folderPath() + file)) << file;
    }
    // Creates a file with a fitting name whose content cannot be loaded as a translation. The text
    // reaches the disk when the QFile closes at the end of the function.
    void provideBroken(const char* file)
    {
        QFile broken(folderPath() + file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a translation file");
    }
    QString folderPath() const { return QString::fromStdString(folder_.path()) + "/"; }

    // Builds the manager on first use and hands out the same one afterwards. The signal is
    // connected after init(), so the counter sees only what later calls emit.
    TranslationManagerImpl& manager()
    {
        if (!manager_)
        {
            manager_ = std::make_unique<TranslationManagerImpl>();
            manager_->init(folderPath(), kPattern);
            QObject::connect(manager_.get(), &ITranslationManager::languageChanged, [this] { ++changes; });
        }
        return *manager_;
    }

    // Counts languageChanged signals since the manager was made or since a test last reset it.
    int changes = 0;

private:
    // Declared before the manager so that it is destroyed after it: the folder outlives the
    // manager that works on it.
    Temp_Folder folder_{"pemtor-translations-"};
    std::unique_ptr<TranslationManagerImpl> manager_;
};

TEST_F(TranslationManagerTest, ActivationsFallBackToEnglishAndSignalOnce)
{
    provide({"pemtor_de.qm", "pemtor_fr.qm", "pemtor_pt_BR.qm", "qt_de.qm"});
    provideBroken("pemtor_it.qm");
    // The rows run in order on one manager, so each also checks that the previous language is
    // gone: "xx" after "de_DE" must give the bare key again, not "German". "de_DE" is served
    // although only a "de" file exists, and unknown or empty codes end in English. The broken "it"
    // file returns false, yet the locale becomes "it" and the signal is still sent. "pt_BR"
    // succeeds while this key stays untranslated.
    const struct
    {
        const char* code;
        bool active;
        const char* locale;
        const char* englishName;
    } cases[] = {
        {"en", true, "en", "__LanguageEnglish__"},
        {"de", true, "de_DE", "German"},
        {"fr", true, "fr", "French"},
        {"de_DE", true, "de_DE", "German"},
        {"xx", true, "en", "__LanguageEnglish__"},
        {"pt_BR", true, "pt_BR", "__LanguageEnglish__"},
        {"it", false, "it", "__LanguageEnglish__"},
        {"", true, "en", "__LanguageEnglish__"},
    };
    for (const auto& c : cases)
    {
        // Reset for each row, so the expected 1 belongs to a single activation.
        changes = 0;
        EXPECT_EQ(manager().activateLanguage(c.code), c.active) << c.code;
        EXPECT_EQ(manager().currentLocale(), c.locale) << c.code;
        EXPECT_EQ(changes, 1) << c.code;
        EXPECT_EQ(translated("Supported Languages", "__LanguageEnglish__"), c.englishName) << c.code;
    }
}

TEST_F(TranslationManagerTest, BothTranslatorsServeTheApplicationWhoseTextsWin)
{
    provide({"pemtor_de.qm", "qt_de.qm"});
    ASSERT_TRUE(manager().activateLanguage("de"));
    // This context is one of Qt's own, while the next lookup uses a context of the application;
    // both have to be answered while German is active.
    EXPECT_EQ(translated("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(translated("Supported Languages", "__LanguageEnglish__"), "German");
    EXPECT_EQ(translateCommon(CTS_Minute2), "Minute");
    // 3661 is 3600 + 60 + 1, one of each unit, and 7322 is twice that, so the two lines cover the
    // singular and the plural forms.
    EXPECT_EQ(durationText(3661), "1 Stunde 1 Minute 1 Sekunde");
    EXPECT_EQ(durationText(7322), "2 Stunden 2 Minuten 2 Sekunden");
    // This name follows the active language; without an activation the same field holds the
    // untranslated key, as the listing test shows.
    EXPECT_EQ(manager().supportedLanguages().value("de").currentEnglishName, "German");

    // Going back to English must take the German texts out again, so both lookups return their
    // source texts.
    ASSERT_TRUE(manager().activateLanguage("en"));
    EXPECT_EQ(translated("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(translateCommon(CTS_Hour), "hour");
}

TEST_F(TranslationManagerTest, ListsTheFolderOnceWithEnglishBuiltIn)
{
    provide({"pemtor_de.qm", "pemtor_fr.qm", "pemtor_pt_BR.qm", "qt_de.qm"});
    provideBroken("pemtor_it.qm");
    // Held by value, so it can be compared with the manager's list after the folder has changed.
    const ITranslationManager::LanguageList list = manager().supportedLanguages();
    // The comparison depends on order: the codes come sorted, with "en" among them though no file
    // supplied it. "qt_de.qm" adds no entry, but the unloadable "it" file does.
    EXPECT_EQ(list.keys(), (QStringList{"de", "en", "fr", "it", "pt_BR"}));
    // The broken "it" file still gets an English name, while its native name stays empty.
    const struct
    {
        const char* code;
        const char* english;
        const char* native;
    } expected[] = {
        {"de", "German", "Deutsch"},
        {"en", "English", "English"},
        {"fr", "French", "Français"},
        {"it", "Italian (Italy)", ""},
        {"pt_BR", "Portuguese (Brazil)", "Português (Brasil)"},
    };
    for (const auto& e : expected)
    {
        const ITranslationManager::LanguageInfo info = list.value(e.code);
        EXPECT_EQ(info.code, e.code);
        EXPECT_EQ(info.englishName, QString::fromUtf8(e.english)) << e.code;
        EXPECT_EQ(info.nativeName, QString::fromUtf8(e.native)) << e.code;
    }
    // No language has been activated here, so "de" shows the bare key, while the built-in "en"
    // entry has a real name.
    EXPECT_EQ(list.value("de").currentEnglishName, "__LanguageEnglish__");
    EXPECT_EQ(list.value("en").currentEnglishName, "English");

    // Built once: a later file, or a later folder, changes nothing.
    provideBroken("pemtor_ja.qm");
    manager().init(QStringLiteral("/nonexistent"), kPattern);
    EXPECT_EQ(manager().supportedLanguages().keys(), list.keys());
    // Codes are matched with regard to case.
    EXPECT_TRUE(manager().isLanguagePresent("pt_BR"));
    EXPECT_FALSE(manager().isLanguagePresent("pt_br"));
}

TEST_F(TranslationManagerTest, AnEnglishFileReplacesTheBuiltInEntry)
{
    provide({"pemtor_fr.qm"});
    // A French file under the English name makes the source of the entry visible: "French" can
    // only come from the file, as the built-in entry says "English". The renaming has to precede
    // the first manager() call.
    QFile::rename(folderPath() + "pemtor_fr.qm", folderPath() + "pemtor_en.qm");
    EXPECT_EQ(manager().supportedLanguages().value("en").englishName, "French");
    EXPECT_TRUE(manager().activateLanguage("en"));
    EXPECT_EQ(manager().currentLocale(), "en");
}

TEST_F(TranslationManagerTest, SystemLanguageWithoutFilesIsEnglish)
{
    // The folder is left empty on purpose: with files in it, the outcome would depend on the
    // language of the machine that runs the test.
    EXPECT_TRUE(manager().activateSystemLanguage());
    EXPECT_EQ(manager().currentLocale(), "en");
    EXPECT_EQ(changes, 1);
}

TEST_F(TranslationManagerTest, AverageSymbolLengthsByTheFirstTwoCharacters)
{
    // Only the start of a code counts, so "de_DE" is judged as "de". Codes without an entry of
    // their own, such as "tr", and codes shorter than two characters get the large length.
    const struct
    {
        const char* code;
        ITranslationManager::AverageSymbolLenInBytes length;
    } cases[] = {
        {"de_DE", ITranslationManager::SymbolLenMedium}, {"en", ITranslationManager::SymbolLenSmall},
        {"zh_TW", ITranslationManager::SymbolLenLarge},  {"tr", ITranslationManager::SymbolLenLarge},
        {"d", ITranslationManager::SymbolLenLarge},      {"", ITranslationManager::SymbolLenLarge},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(manager().averageSymbolLen(c.code), c.length) << c.code;
        EXPECT_TRUE(manager().isLanguageSupportedByOS(c.code)) << c.code;
    }
}

TEST(TranslationManagerSingletonTest, IsOneInstance)
{
    EXPECT_NE(translationManager(), nullptr);
    EXPECT_EQ(translationManager(), translationManager());
}

} // namespace
