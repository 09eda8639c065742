// The formatter's %p letters for endpoints, socket addresses and MAC addresses:
// D/d address, E/e address and port, S/s socket address, M/m MAC address. The
// capital letter prints an IPv4-mapped IPv6 address with its ::ffff: prefix
// (and MAC digits in capitals), the small one as the bare IPv4 form.
#pragma once

// Registers the eight letters with the formatter; call once per process.
void register_ip_addr_formats();
