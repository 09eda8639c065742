// Relays the progress of outgoing faxes, reported by the platform, as Qt
// signals.
#pragma once

#include <QObject>
#include <QString>

namespace Quib {

// The reporting side calls the plain methods and receivers connect to the signals, so neither has
// to know the other.
class PlatformNotificationCentre : public QObject
{
    Q_OBJECT

public:
    explicit PlatformNotificationCentre(QObject* parent = nullptr);

    void outgoingFaxStarted(const QString& fileName, const QString& docName);
    // The page number is relayed as given, with no check of its range.
    void outgoingFaxPageStarted(const QString& fileName, quint32 pageNum);
    void outgoingFaxPageDone(const QString& fileName, quint32 pageNum);
    void outgoingFaxDone(const QString& fileName);
    void outgoingFaxAborted(const QString& fileName);

signals:
    // A QString passed by value shares its text, so relaying copies no characters.
    void onOutgoingFaxStarted(QString fileName, QString docName);
    void onOutgoingFaxPageStarted(QString fileName, quint32 pageNum);
    void onOutgoingFaxPageDone(QString fileName, quint32 pageNum);
    void onOutgoingFaxDone(QString fileName);
    void onOutgoingFaxAborted(QString fileName);
};

} // namespace Quib
