// The TCP connection of the demo clients to their SMSC.
#ifndef TARVEX_CLIENTS_TCP_H
#define TARVEX_CLIENTS_TCP_H

#include <libxml/tree.h>

// Connects to the SMSC named by the conn_tcp element `p` (host, port, and
// optionally src_addr and src_port for a local bind first). `*s` receives
// the socket as soon as it exists (-1 when none could be made); on a later
// failure it stays open for the caller. Returns 0 when connected, -1 after
// printing one line.
int do_tcp_connect(xmlNodePtr p, int *s);

// Closes the socket; returns 0 whatever close reports.
int do_tcp_close(int sock_tcp);

#endif
