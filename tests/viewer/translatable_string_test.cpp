/*
 * Checks that the program's texts come out in English, follow a translator installed at run time
 * and end the program for an unknown id, and that the time helpers format durations and convert
 * between local time and UTC. GermanYes takes the place of a translation file; the one test that
 * installs it removes it again, so later tests read English.
 */
#include "viewer/translatable_string.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "viewer/windows/message_boxes.h"
#include "viewer/time_texts.h"

namespace {

TEST(TranslatableStringTest, EnglishTextsFillTheirPlaces)
{
    EXPECT_EQ(Pemtor::translate(tsCannotWriteLocalFile).arg("/tmp/a b.wav", 0, QLatin1Char(' ')),
              "Unable to write to local file /tmp/a b.wav");
    EXPECT_EQ(Pemtor::translate(tsDecodeFailed).arg("42"),
              "Failed to decode the call recording (file 42 on QJ system):\nit seems to have a bad format");
    EXPECT_EQ(Pemtor::translate(tsWavFileFilter).arg(".wav"), "WAV files (*.wav);;All files (*)");
    EXPECT_EQ(Pemtor::translate(tsWindowCaption).arg("A", "B", "C"), "A - B [C]");
    EXPECT_TRUE(Pemtor::translate(tsCannotConnect).endsWith('\n'));
    EXPECT_TRUE(Pemtor::translate(tsLoggedOutElsewhere).endsWith('\n'));
    EXPECT_EQ(Pemtor::translate(tsProductCaption), "Automatic recording");
    EXPECT_EQ(Pemtor::translate(tsAudioDriverError).count('\n'), 3);
}

// A translation installed later is used for every text shown afterwards.
class GermanYes : public QTranslator
{
public:
    // No file is loaded into this translator, so the base class would report it as empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        // A null string means not found, and the lookup falls back on the source text; that is how
        // tsNo stays "&No" below.
        return QByteArray(context) == "QObject" && QByteArray(source) == "&Yes" && !disambiguation ? "&Ja" : QString();
    }
};

TEST(TranslatableStringTest, LooksTheTranslationUpAtEveryCall)
{
    GermanYes translator;
    EXPECT_EQ(Pemtor::translate(tsYes), "&Yes");
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(Pemtor::translate(tsYes), "&Ja");
    EXPECT_EQ(Pemtor::translate(tsNo), "&No");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(Pemtor::translate(tsYes), "&Yes");
}

TEST(TranslatableStringDeathTest, IdOutsideTheTableIsFatal)
{
    // EXPECT_DEATH runs the statement in a child process, so its death does not end the test
    // program.
    EXPECT_DEATH(Pemtor::translate(static_cast<TranslatableString>(26)), "Unhandled TranslatableString");
}

TEST(TimeTextsTest, DurationText)
{
    // Minutes do not roll over into hours: 7265 s is 121 * 60 + 5, hence 121:05.
    const std::pair<int, const char*> cases[] = {{0, "00:00"}, {59, "00:59"}, {3600, "60:00"}, {7265, "121:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Pemtor::durationText(seconds), text) << seconds;
}

TEST(TimeTextsTest, ConversionsMarkTheirArgument)
{
    // Whatever the zone the tests run in: the clock time is taken as local
    // and turned into the same instant in UTC.
    QDateTime local(QDate(2024, 3, 1), QTime(10, 30), Qt::UTC);
    const QDateTime utc = Pemtor::localToUtc(local);
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    // QDateTime compares instants, so this holds although the two sides differ in time spec.
    EXPECT_EQ(utc, QDateTime(QDate(2024, 3, 1), QTime(10, 30), Qt::LocalTime));
    EXPECT_EQ(utc.time(), QDateTime(QDate(2024, 3, 1), QTime(10, 30), Qt::LocalTime).toUTC().time());
    QDateTime stored(QDate(2024, 3, 1), QTime(8, 0), Qt::LocalTime);
    const QDateTime shown = Pemtor::utcToLocal(stored);
    EXPECT_EQ(stored.timeSpec(), Qt::UTC);
    EXPECT_EQ(shown.timeSpec(), Qt::LocalTime);
}

} // namespace
