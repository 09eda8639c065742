// Chooses the user-interface language: installs a translator for Qt's own
// texts and one for the application's, loads a language's files (falling
// back to English) and lists the languages that have translation files.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTranslator>

class ITranslationManager : public QObject
{
    Q_OBJECT

public:
    struct LanguageInfo
    {
        QString code;
        QString englishName;
        QString nativeName;
        // What the translators installed at listing time make of the English
        // name's key: the same for every entry of one listing.
        QString currentEnglishName;
    };
    using LanguageList = QMap<QString, LanguageInfo>;

    // How many bytes one character of a language's text takes, on average.
    enum AverageSymbolLenInBytes : int
    {
        SymbolLenSmall = 0,
        SymbolLenMedium = 1,
        SymbolLenLarge = 2,
    };

    // The folder of the translation files and the application's file-name
    // pattern, "%1" standing for the language code.
    virtual void init(const QString& folder, const QString& pattern) = 0;
    virtual QString currentLocale() const = 0;
    // True when a translation is active; a code without files activates English.
    virtual bool activateLanguage(const QString& code) = 0;
    virtual bool activateSystemLanguage() = 0;
    // Ordered by code, English always among them; built once, on first use.
    virtual LanguageList supportedLanguages() = 0;
    virtual bool isLanguageSupportedByOS(const QString& code) const = 0;
    virtual AverageSymbolLenInBytes averageSymbolLen(const QString& code) const = 0;

signals:
    void languageChanged();
};

// The process-wide manager, made on first use.
ITranslationManager* translationManager();

class TranslationManagerImpl : public ITranslationManager
{
    Q_OBJECT

public:
    TranslationManagerImpl();
    ~TranslationManagerImpl() override;

    void init(const QString& folder, const QString& pattern) override;
    QString currentLocale() const override { return currentLocale_; }
    bool activateLanguage(const QString& code) override;
    bool activateSystemLanguage() override;
    LanguageList supportedLanguages() override;
    bool isLanguageSupportedByOS(const QString& code) const override;
    AverageSymbolLenInBytes averageSymbolLen(const QString& code) const override;

    bool isLanguagePresent(const QString& code);

private:
    bool __activateLanguage(const QString& code);
    void getLanguagesList(LanguageList* list) const;
    LanguageInfo languageInfoOf(const QString& path, const QString& fileName) const;

    QString folder_;
    QString pattern_;
    QTranslator qtTranslator_;
    QTranslator appTranslator_;
    QString currentLocale_;
    bool listBuilt_ = false;
    LanguageList languages_;
    QMap<QString, AverageSymbolLenInBytes> symbolLengths_;
};
