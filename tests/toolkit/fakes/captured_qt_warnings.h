// Collects Qt's warning output while alive, so that a test can check the
// exact texts a class warns with (QTest::ignoreMessage only works inside
// QTest's own test runner).
#pragma once

#include <QStringList>
#include <QtGlobal>

class CapturedQtWarnings
{
public:
    CapturedQtWarnings() : previous_(qInstallMessageHandler(&CapturedQtWarnings::collect)) { warnings().clear(); }
    ~CapturedQtWarnings() { qInstallMessageHandler(previous_); }
    CapturedQtWarnings(const CapturedQtWarnings&) = delete;
    CapturedQtWarnings& operator=(const CapturedQtWarnings&) = delete;

    QStringList texts() const { return warnings(); }

private:
    static QStringList& warnings()
    {
        static QStringList collected;
        return collected;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            warnings().append(message);
    }

    QtMessageHandler previous_;
};
