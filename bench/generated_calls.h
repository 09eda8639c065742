// The generated call list the call list and call table benchmarks read, put
// into their private server.
#pragma once

#include <QString>
#include <cstdio>
#include <string>

#include "common/private_mariadb.h"
#include "signed_in_database.h"

// Calls on two nodes over the sample users and groups (every fourth outside
// any group), one a minute, with every twentieth a chat and every fiftieth
// an emergency call.
inline QString generateCalls(long rows)
{
    return QString("INSERT INTO `Call` (CRID, NodeID, IsEmergency, IsInbound, MediaType, CallTime, ExternalPartyNo, "
                   "Duration, FileName, UserID, ACDGroupID) "
                   "SELECT (1 + seq % 2) * 4294967296 + seq, 1 + seq % 2, seq % 50 = 0, seq % 2, seq % 20 = 0, "
                   "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq MINUTE, CONCAT('+4930', seq), seq % 3600, "
                   "CONCAT((1 + seq % 2) * 4294967296 + seq, '.rrtp'), 4294967397 + seq % 10, "
                   "IF(seq % 4 = 3, 4294967295, 4294967497 + seq % 4) FROM seq_1_to_%1")
        .arg(rows);
}

// Replaces the server's calls with the generated ones; a failure is printed
// under the benchmark's name.
inline bool fillCalls(const Private_MariaDB& server, long rows, const char* program)
{
    for (const QString& statement : {QString("DELETE FROM `Call`"), generateCalls(rows)})
    {
        std::string error;
        if (!Signed_In_Database::runAsAdmin(server, statement, &error))
        {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return false;
        }
    }
    return true;
}
