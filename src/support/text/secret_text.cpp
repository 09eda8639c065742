#include "support/text/secret_text.h"

#include <cstring>

void wipeSecret(QString& text)
{
    QString::DataPointer& data = text.data_ptr();
    // Without a header the characters are not in an allocation of the string's.
    if (data.d_ptr())
    {
        char16_t* const allocationStart = data.data() - data.freeSpaceAtBegin();
        explicit_bzero(allocationStart, static_cast<size_t>(data.allocatedCapacity()) * sizeof(char16_t));
    }
    text.clear();
}
