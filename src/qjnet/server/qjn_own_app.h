// This program's own application type as the channel addresses name it, and
// the application-type names the channel code understands, taken from the
// protocol's own type table.
#pragma once

// AT_QUIB.
int qjn_own_app_type();
const char* qjn_own_app_type_name();
// The type an address resolver is asked for when it resolves a local port.
int qjn_port_app_type();
// The type a name stands for, or -1 when the name is unknown.
int qjn_parse_app_type(const char* name);
