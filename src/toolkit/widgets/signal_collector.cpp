/*
 * Chains signals by their text signatures: collected ones trigger signal(), which triggers the
 * delegated members.
 */
#include "toolkit/widgets/signal_collector.h"

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

SignalCollector::SignalCollector(QObject* parent, const char* name) : QObject(parent)
{
    compat::setObjectName(this, name);
}

void SignalCollector::collect(QObject& sender, const char* signal)
{
    // Text signatures are matched at run time, so the result is checked. As signal() has no
    // parameters, the sender's arguments are dropped.
    const bool connected = bool(connect(&sender, signal, this, SIGNAL(signal())));
    ESL_ASSERT(connected && "SignalCollector::collect(QObject&, const char*)");
}

void SignalCollector::delegateSignalTo(QObject& receiver, const char* member)
{
    const bool connected = bool(connect(this, SIGNAL(signal()), &receiver, member));
    ESL_ASSERT(connected && "SignalCollector::delegateSignalTo(QObject&, const char*)");
}
