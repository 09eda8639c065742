/*
 * Checks the shared texts in two ways: without a translator they must equal their source texts,
 * and with an echoing translator they reveal which context and comment each lookup used. The
 * database error texts and the duration texts build on the same lookup, so the same translator
 * checks them too. Range ends, the largest unsigned value and ids outside the enumeration cover
 * the limits.
 */
#include "support/widgets/translatable_common.h"

#include <climits>
#include <utility>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTranslator>

#include "ipc/database_records.h"

namespace {

const char* const CONTEXT = "Translation::__CommonStrings__";

// Answers only in the common texts' context: the comment where there is one,
// else the source text in brackets, so a test sees which entry was asked for.
class EchoTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int /*n*/) const override
    {
        // An empty answer for other contexts makes a lookup made under the wrong context fall back
        // to its source text, without brackets, and so fail the test.
        if (qstrcmp(context, CONTEXT) != 0)
            return {};
        // An empty comment counts as none, just like a null one.
        if (disambiguation && *disambiguation)
            return QString::fromLatin1(disambiguation);
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
    // A QTranslator without a loaded file reports itself as empty; this one has answers all the
    // same.
    bool isEmpty() const override { return false; }
};

// Installs the translator for one scope, so that echoed texts do not leak into tests expecting
// plain source texts.
class InstalledEchoTranslator
{
public:
    InstalledEchoTranslator() { QCoreApplication::installTranslator(&translator); }
    ~InstalledEchoTranslator() { QCoreApplication::removeTranslator(&translator); }

private:
    EchoTranslator translator;
};

} // namespace

TEST(TranslatableCommonTest, UntranslatedTextsAreTheSourceTexts)
{
    // Several ids share a text, such as the three for "minute", because a translation may need
    // different forms where the source does not.
    const std::pair<Common_TranslatableString, const char*> cases[] = {
        {CTS_Period, "."},
        {CTS_Day, "day"},
        {CTS_Minute, "minute"},
        {CTS_Minute2, "minute"},
        {CTS_Minutes, "minutes"},
        {CTS_Minute3, "minute"},
        {CTS_Saturday, "Saturday"},
        {CTS_Sun, "Sun"},
        {CTS_WizardNext, "&Next  >"},
        {CTS_WizardFinish, "&Finish"},
        {CTS_DBError_OK_DB, ""},
        {CTS_DBError_YdbModuleReloadError, "YDB module reload error"},
        {CTS_ButtonOK, "OK"},
        {CTS_ButtonHelp, "&Help"},
        {CTS_FileExistsReplace, "%1 already exists.\nDo you want to replace it?"},
        {CTS_AllFilesFilter, "All files (*.*)"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(translateCommon(id), QString::fromUtf8(text)) << id;
    // Walks through all ids so that a newly added one without a text is caught; only the text for
    // OK_DB may be empty.
    for (int id = 0; id < CTS_Total; ++id)
        EXPECT_EQ(translateCommon(static_cast<Common_TranslatableString>(id)).isEmpty(), id == CTS_DBError_OK_DB) << id;
}

TEST(TranslatableCommonTest, TranslatesInItsOwnContextWithTheComments)
{
    const InstalledEchoTranslator echo;
    EXPECT_EQ(translateCommon(CTS_Minute3), "[minute]");
    EXPECT_EQ(translateCommon(CTS_WizardNext), "[&Next  >]");
    // The source text is empty here, yet the lookup still takes place and returns the comment.
    EXPECT_EQ(translateCommon(CTS_DBError_OK_DB), "DBError error code message text (OK_DB)");
    EXPECT_EQ(translateCommon(CTS_ButtonCancelling), "Dialog button caption");
    EXPECT_EQ(translateCommon(CTS_FileExistsReplace), "%1 will be replace with a file name");
    // 3661 is 3600 + 60 + 1 and 7322 is twice that, so singular and plural ids are each asked for
    // once per unit. The numbers and spaces are added outside the translated texts.
    EXPECT_EQ(durationText(3661), "1 [hour] 1 [minute] 1 [second]");
    EXPECT_EQ(durationText(7322), "2 [hours] 2 [minutes] 2 [seconds]");
}

TEST(TranslatableCommonTest, DbErrorTextsAtEveryRangeBoundary)
{
    // The cases sit on both sides of each change in how codes are answered. Code -1 has the
    // message "Unknown error" of its own, while codes that are not known, such as 1, -49 and the
    // int limits, give "<Unknown:DBError>".
    const std::pair<int, const char*> cases[] = {
        {1, "<Unknown:DBError>"},
        {0, ""},
        {-1, "Unknown error"},
        {-2, "Connection lost"},
        {-26, "All system resources are currently in use. Please try again later."},
        {-27, "System synchronization in progress. Please try again later."},
        {-28, "Database error"},
        {-29, "AgentAssignmentNotFound"},
        {-30, "AgentAssignmentAlreadyExists"},
        {-31, "SystemServiceNotFound"},
        {-32, "Provisioning is not running"},
        {-38, "Maximum allowable count exceeded"},
        {-39, "YDB module reload error"},
        {-40, "Transaction already exists"},
        {-41, "TransactionNotFound"},
        {-42, "DB login cannot be updated"},
        {-43, "CustomCodeListNotFound"},
        {-49, "<Unknown:DBError>"},
        {5, "<Unknown:DBError>"},
        {INT_MIN, "<Unknown:DBError>"},
        {INT_MAX, "<Unknown:DBError>"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(dbErrorText(code), QString::fromUtf8(text)) << code;
}

// The comments name the codes, so with them as translations every code of
// the two runs must meet its own message (spelled as the comments spell it).
TEST(TranslatableCommonTest, DbErrorMessagesFollowTheCodesInOrder)
{
    const InstalledEchoTranslator echo;
    // The codes count downwards from OK_DB, so the loop decrements and the range test below has
    // its bounds the other way round from usual.
    for (int code = OK_DB; code >= MoreThanLimits; --code)
    {
        // AgentAssignmentNotFound to SystemServiceNotFound answer with their bare names, not with
        // a translated text, so there is no comment to compare.
        if (code <= AgentAssignmentNotFound && code >= SystemServiceNotFound)
            continue;
        const QString name = QString::fromLatin1(NAME_DBError(code));
        QString message = dbErrorText(code);
        EXPECT_TRUE(message.startsWith("DBError error code message text (")) << code;
        // remove() changes the message in place, dropping the "sc_" that some comments carry. Case
        // is ignored because comments and names may differ in it.
        EXPECT_TRUE(message.remove("sc_").endsWith("(" + name + ")", Qt::CaseInsensitive))
            << code << " " << message.toStdString();
    }
    // This text has no comment, so the echo gives the source in brackets.
    EXPECT_EQ(dbErrorText(YdbModuleReloadError), "[YDB module reload error]");
    EXPECT_EQ(dbErrorText(AgentAssignmentNotFound), "AgentAssignmentNotFound");
}

TEST(TranslatableCommonTest, SecondsAndDurationTexts)
{
    const std::pair<unsigned, const char*> seconds[] = {
        {0, "0 seconds"}, {1, "1 second"}, {2, "2 seconds"}, {4294967295u, "4294967295 seconds"}};
    for (const auto& [count, text] : seconds)
        EXPECT_EQ(secondsText(count), text) << count;

    // Parts that are zero are left out, as in 3601 without minutes, except that 0 itself gives "0
    // seconds". Hours are the largest unit, so 90000 is 25 hours. The maximum splits into 1193046
    // * 3600, leaving 1695, which is 28 * 60 + 15.
    const std::pair<unsigned, const char*> durations[] = {
        {0, "0 seconds"},          {1, "1 second"},
        {59, "59 seconds"},        {60, "1 minute"},
        {61, "1 minute 1 second"}, {3600, "1 hour"},
        {3601, "1 hour 1 second"}, {3661, "1 hour 1 minute 1 second"},
        {7200, "2 hours"},         {7260, "2 hours 1 minute"},
        {90000, "25 hours"},       {4294967295u, "1193046 hours 28 minutes 15 seconds"},
    };
    for (const auto& [value, text] : durations)
        EXPECT_EQ(durationText(value), text) << value;
}

TEST(TranslatableCommonDeathTest, IdsOutsideTheEnumerationAreFatal)
{
    const char* const condition = "Condition: '!\"Unhandled Common_TranslatableString\"'";
    // CTS_Total is only the count, one past the last real id, so it must be refused just like -1.
    EXPECT_DEATH(translateCommon(CTS_Total), condition);
    EXPECT_DEATH(translateCommon(static_cast<Common_TranslatableString>(-1)), condition);
}
