/*
 * Copies out the bytes of a fresh QUuid, writing nothing unless there are exactly 16.
 */
#include "support/app/system_uuid.h"

#include <QByteArray>
#include <QUuid>
#include <cstring>

bool createUuid(unsigned char uuid[16])
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    if (bytes.size() != 16)
        return false;
    std::memcpy(uuid, bytes.constData(), 16);
    return true;
}
