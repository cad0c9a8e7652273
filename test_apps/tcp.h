// The TCP connection of the demo clients to their SMSC.
#ifndef TARVEX_CLIENTS_TCP_H
#define TARVEX_CLIENTS_TCP_H

#include <libxml/tree.h>

// Connects to the SMSC named by the conn_tcp element `p` (host, port, and
// optionally src_addr and src_port for a local bind first), waiting at most
// session_timeout_s seconds for the connection; the socket is left
// non-blocking. `*s` receives the socket as soon as it exists (-1 when none
// could be made); on a later failure it stays open for the caller. Returns
// 0 when connected, -1 after printing one line.
int do_tcp_connect(xmlNodePtr p, int *s);

// Seconds that each wait of the session may last: the timeout attribute of
// the conn_tcp element `p`, default_timeout_s when it is missing, empty or
// below 1, and at most max_timeout_s.
int timeout_attr(xmlNodePtr p);
constexpr int default_timeout_s = 30;
// A day: more is no time-out at all, and stays within poll's milliseconds.
constexpr int max_timeout_s = 86400;

// Closes the socket; returns 0 whatever close reports.
int do_tcp_close(int sock_tcp);

#endif
