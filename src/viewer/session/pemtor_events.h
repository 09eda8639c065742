// The Qt events with which work crosses from other threads to the GUI thread:
// their type numbers, their texts in log lines, and the event templates.
#pragma once

#include <QEvent>
#include <cstring>
#include <type_traits>

#include "xrpc/xdr_stream.h"
#include "xrpc/xdr_stream_free.h"

namespace Pemtor {

enum PemtorEventType
{
    QJ_CONNECTION_LOST = 3000,
    INI_FILE = 3100,
    UPLOAD_LOG = 3101,
    NOTIFY = 3200,
};

// The type's name as log lines show it.
inline const char* eventTypeText(int type)
{
    switch (type)
    {
    case QJ_CONNECTION_LOST: return "QJ_CONNECTION_LOST";
    case INI_FILE: return "INI_FILE";
    case UPLOAD_LOG: return "UPLOAD_LOG";
    case NOTIFY: return "NOTIFY";
    default: return "[Unknown custom event]";
    }
}

// An event that carries nothing but its type.
template <int EventType>
class Pemtor_Event : public QEvent
{
public:
    Pemtor_Event() : QEvent(static_cast<QEvent::Type>(EventType)) {}
};

// An event that carries one value.
template <int EventType, class Value>
class Pemtor_Data_Event : public QEvent
{
public:
    explicit Pemtor_Data_Event(const Value& value) : QEvent(static_cast<QEvent::Type>(EventType)), _value(value) {}

    const Value& value() const { return _value; }

private:
    Value _value;
};

// An event that owns a decoded protocol record: the texts and arrays the
// decoder allocated move into the event with the record and are freed with
// the event, whichever thread made it and whenever Qt deletes it.
template <int EventType, class Record, XDR_Proc Coder>
class XRPC_Clone_Event : public QEvent
{
    static_assert(std::is_trivially_copyable_v<Record>, "records are moved byte for byte");

public:
    // Takes the record over; the source is left zeroed, so freeing it frees nothing.
    explicit XRPC_Clone_Event(Record* source) : QEvent(static_cast<QEvent::Type>(EventType))
    {
        std::memset(&_record, 0, sizeof _record);
        XRPC_move(&_record, source);
    }
    ~XRPC_Clone_Event() override { XDR_Free_unchecked(&_record, Coder); }
    // A copy would free the record's allocations twice.
    XRPC_Clone_Event(const XRPC_Clone_Event&) = delete;
    XRPC_Clone_Event& operator=(const XRPC_Clone_Event&) = delete;

    const Record& record() const { return _record; }

private:
    Record _record;
};

// Posted to the QJ connection when the tunnel with this handle id is gone.
using QJConnectionLostEvent = Pemtor_Data_Event<QJ_CONNECTION_LOST, int>;

} // namespace Pemtor
