// A call to the peer's client gate, for the tests of the tunnel's trust in
// the peer.
#pragma once

#include "esl/esl_exception.h"
#include "ipc/pemtor.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_srv.h"

// The tunnel's TLS handshake runs after the TCP connection is made, so only a
// call shows whether the peer was trusted.
inline bool gateAnswers(QJN_Srv& side)
{
    try
    {
        // The usual peer time-out: a refusal ends the call at once, as the
        // tunnel closes, and a trusted peer may answer slowly on a busy machine.
        QJN_Client_Connection gate("qj:0;app:AT_CLIENT_GATE", side, QJN_OBR_NO_BUFFER);
        IPC_Pemtor::Pemtor_client_stub stub(gate.connection());
        stub.ping();
        return true;
    }
    catch (const ESL_Exception&)
    {
        return false;
    }
}
