// The TCP connection of the demo clients to their SMSC.
#ifndef TARVEX_CLIENTS_TCP_H
#define TARVEX_CLIENTS_TCP_H

#include "client_config.h"

// Connects to the SMSC of `settings` (looked up by name, IPv4), bound to
// its local address and port first when it names one, waiting at most
// session_timeout_s seconds for the connection; the socket is left
// non-blocking. `*s` receives the socket as soon as it exists (-1 when none
// could be made); on a later failure it stays open for the caller. Returns
// 0 when connected, -1 after printing one line.
int do_tcp_connect(const tcp_settings &settings, int *s);

// Closes the socket; returns 0 whatever close reports.
int do_tcp_close(int sock_tcp);

#endif
