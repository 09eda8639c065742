// Unique ids from the system's generator.
#pragma once

// Fills the 16 bytes with a new random (version 4) UUID in RFC 4122 byte
// order; true when it could be made.
bool createUuid(unsigned char uuid[16]);
