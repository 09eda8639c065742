// Text from the database in the signed-in window: a phone number and an agent
// name that hold markup show as typed in the player, the table and the copied
// description, and load no picture; cell texts cut by their column end in an
// ellipsis.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSqlRecord>
#include <QTest>
#include <cstring>
#include <functional>

#include "capture_builder.h"
#include "common/temp_folder.h"
#include "signed_in_window.h"
#include "sound_off.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"

namespace {

using Pemtor::VC_EXTERNAL_PARTY, Pemtor::VC_GROUP_NAME, Pemtor::VC_MEDIA_TYPE, Pemtor::VC_USER_NAME;

constexpr int kWaitMs = 30000;
// Long enough to be playing still when the test looks at the player.
constexpr size_t kRecordingFrames = 1500;
// 1500 frames of 160 make the 240000 codes that the recording below is built from.
constexpr size_t kFrame = 160;
// User.LastName is VARCHAR(64).
constexpr size_t kLastNameColumn = 64;

// Keeps the texts painted on it, one per text item; draws nothing.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : _size(size) {}
    ~TextRecorder() override = default;

    // paintEngine() is const yet has to give out a pointer through which the painter changes the
    // engine; that is why _engine is mutable.
    QPaintEngine* paintEngine() const override { return &_engine; }
    const QStringList& texts() const { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The painter asks the device for its measures. 96 dots per inch and a pixel ratio of 1
        // keep one unit equal to one pixel, so the texts are laid out for the plain size given.
        switch (metric)
        {
        case PdmWidth: return _size.width();
        case PdmHeight: return _size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features keeps QPainter from standing in for missing ones, which could turn
        // text into paths or images that never reach drawTextItem().
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

        QStringList texts;
    };

    QSize _size;
    mutable Engine _engine;
};

// The column constants serve as field positions in the record, so the statement has to select its
// fields in that order.
bool isCallOf(const QSqlRecord& r, const QString& group)
{
    return !r.value(VC_MEDIA_TYPE).toBool() && r.value(VC_GROUP_NAME).toString() == group;
}

// Reads all rows first, so a match far down the list is found too; seek() can give null, and such
// a row is passed over.
int rowOf(PemtorTable& table, const std::function<bool(const QSqlRecord&)>& test)
{
    const int count = table.readAllRows();
    for (int row = 0; row < count; ++row)
        if (const QSqlRecord* record = table.seek(row); record && test(*record))
            return row;
    return -1;
}

TEST(OutsideTextTest, MarkupFromTheDatabaseShowsAsTypedAndLoadsNoPicture)
{
    // The last name's column holds 64 characters, the picture's path and
    // the markup around it: a long TMPDIR leaves no room.
    const QString lastNameAround = "<img src=\"\">";
    // The markup takes 12 of the 64 characters and leaves 52 for the path, whose last 9 are
    // pixel.png.
    Short_Temp_Folder folder("pemtor-markup-", std::strlen("pixel.png"),
                             kLastNameColumn - size_t(lastNameAround.size()));
    if (!folder.why_not().empty())
        GTEST_SKIP() << folder.why_not();
    const QString picture = QString::fromStdString(folder.path()) + "/pixel.png";
    // The picture is a real file of 4 by 4 pixels, so reading the text as markup would find it;
    // the 3000 in the phone number is the size it would then be drawn at.
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture));
    const QString party = "<b>x</b><img src=\"" + picture + "\" width=\"3000\" height=\"3000\">";
    const QString firstName = "<b>x</b>";
    const QString lastName = "<img src=\"" + picture + "\">";

    useNoSoundEngine();
    // The hostile row lives only in this test's own database.
    Private_MariaDB server;
    Signed_In_Window::Options options;
    options.server = &server;
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    const int sales = rowOf(table, [](const QSqlRecord& r) { return isCallOf(r, "Sales"); });
    ASSERT_GE(sales, 0);
    // Both ids are copied out before the rows change: the test finds the same call again by its
    // CRID, since the row number may differ after the refresh.
    const qint64 crid = table.seek(sales)->value("CRID").toLongLong();
    const qint64 user = table.seek(sales)->value("UserID").toLongLong();
    std::string error;
    ASSERT_TRUE(Signed_In_Database::runAsAdmin(
        server, QString("UPDATE `Call` SET ExternalPartyNo = '%1' WHERE CRID = %2").arg(party).arg(crid), &error))
        << error;
    ASSERT_TRUE(
        Signed_In_Database::runAsAdmin(server,
                                       QString("UPDATE `User` SET FirstName = '%1', LastName = '%2' WHERE UserID = %3")
                                           .arg(firstName, lastName)
                                           .arg(user),
                                       &error))
        << error;
    w.window().refresh();
    const int row = rowOf(table, [crid](const QSqlRecord& r) { return r.value("CRID").toLongLong() == crid; });
    ASSERT_GE(row, 0);
    const QString agent = firstName + " " + lastName;
    EXPECT_EQ(table.cellText(row, VC_EXTERNAL_PARTY), party);
    EXPECT_EQ(table.cellText(row, VC_USER_NAME), agent);

    table.setCurrentCell(row, 0);
    // A known text goes in first, so whatever an earlier copy left behind can't pass for the new
    // description.
    QGuiApplication::clipboard()->setText("before");
    w.window().copyCurrentRecording();
    const QString copied = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    EXPECT_TRUE(copied.contains("Phone number: " + party + ", Agent: " + agent + ",")) << copied.toStdString();

    const QString recordings = QString::fromStdString(w.session().peer().folder()) + "/recordings";
    ASSERT_TRUE(QDir().mkpath(recordings));
    // The recording is stored under the call's CRID and has to be there before Return starts the
    // player.
    CaptureBuilder::stream(sweepCodes(kRecordingFrames * kFrame))
        .save((recordings + "/" + QString::number(crid) + ".rrtp").toStdString());
    QTest::keyClick(&table, Qt::Key_Return);
    QLabel& label = *w.window().findChild<QLabel*>("_infoLabel");
    // The label fills some time after the key press, so the test waits for its first text rather
    // than for a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label.text().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(label.text().contains("Phone number - " + party + ", Agent - " + agent + ","))
        << label.text().toStdString();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // Read as markup, the picture would make the line 3000 pixels high.
    EXPECT_LT(label.sizeHint().height(), 3 * label.fontMetrics().height());
    EXPECT_TRUE(w.boxes().empty());
    w.window().close();
}

TEST(OutsideTextTest, CutCellTextsEndInAnEllipsis)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    const QString address = "anna.kunde@example.org";
    const int chat =
        rowOf(table, [&](const QSqlRecord& r) { return r.value(VC_EXTERNAL_PARTY).toString() == address; });
    ASSERT_GE(chat, 0);
    EXPECT_EQ(table.textElideMode(), Qt::ElideRight);
    const QModelIndex index = table.model()->index(chat, VC_EXTERNAL_PARTY);
    // Half of the address's own width can't hold it, so the text has to be cut.
    table.setColumnWidth(VC_EXTERNAL_PARTY, table.fontMetrics().horizontalAdvance(address) / 2);
    table.scrollTo(index);

    TextRecorder recorder(table.viewport()->size());
    // Paints the cells into the recorder, so the test reads the texts as drawn; the model would
    // give the uncut address.
    table.viewport()->render(&recorder);
    QStringList cut;
    // The start of the address survives the cut, so it picks the cell out of the other texts; one
    // hit means the cell was drawn as a single item.
    for (const QString& text : recorder.texts())
        if (text.startsWith("anna."))
            cut << text;
    ASSERT_EQ(cut.size(), 1) << cut.join(" | ").toStdString();
    EXPECT_TRUE(cut[0].endsWith(QChar(0x2026))) << cut[0].toStdString();
    // Without its last character, the ellipsis, the drawn text has to be the beginning of the
    // address: "anna.kun" for "anna.kun…".
    EXPECT_TRUE(address.startsWith(cut[0].chopped(1))) << cut[0].toStdString();
}

} // namespace
