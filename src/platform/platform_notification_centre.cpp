/*
 * Passes each reported step of an outgoing fax on as the matching Qt signal, with its arguments
 * unchanged. The class keeps no record of faxes or pages, so it does not check the order of the
 * calls or drop repeated ones. The file name is the one argument that all the reports share.
 */
#include "platform/platform_notification_centre.h"

#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(ntf_centre_platform)

namespace Quib {

PlatformNotificationCentre::PlatformNotificationCentre(QObject* parent) : QObject(parent) {}

void PlatformNotificationCentre::outgoingFaxStarted(const QString& fileName, const QString& docName)
{
    ESL_DEBUG_PRINT(2, "PlatformNotificationCentre::outgoingFaxStarted()\n");
    // Receivers connected directly run before this call returns; queued ones run later in their
    // own thread's event loop.
    emit onOutgoingFaxStarted(fileName, docName);
}

void PlatformNotificationCentre::outgoingFaxPageStarted(const QString& fileName, quint32 pageNum)
{
    ESL_DEBUG_PRINT(2, "PlatformNotificationCentre::outgoingFaxPageStarted()\n");
    emit onOutgoingFaxPageStarted(fileName, pageNum);
}

void PlatformNotificationCentre::outgoingFaxPageDone(const QString& fileName, quint32 pageNum)
{
    ESL_DEBUG_PRINT(2, "PlatformNotificationCentre::outgoingFaxPageDone()\n");
    emit onOutgoingFaxPageDone(fileName, pageNum);
}

void PlatformNotificationCentre::outgoingFaxDone(const QString& fileName)
{
    ESL_DEBUG_PRINT(2, "PlatformNotificationCentre::outgoingFaxDone()\n");
    emit onOutgoingFaxDone(fileName);
}

void PlatformNotificationCentre::outgoingFaxAborted(const QString& fileName)
{
    ESL_DEBUG_PRINT(2, "PlatformNotificationCentre::outgoingFaxAborted()\n");
    emit onOutgoingFaxAborted(fileName);
}

} // namespace Quib
