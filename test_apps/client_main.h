// The main of both demo clients: options, configuration file, element
// search and the session around the program's own submission step.
#ifndef TARVEX_CLIENTS_CLIENT_MAIN_H
#define TARVEX_CLIENTS_CLIENT_MAIN_H

#include <libxml/tree.h>

// Submits what the configuration holds from the first smpp_msg element on;
// 0, or -1 after printing why.
typedef int (*submit_step)(xmlNodePtr smpp_msg, int sock_tcp);

// Runs a whole client: returns -1 when it stops before any connection
// attempt (help, bad options, a file that does not parse, an element
// missing); after it, 0 when every message was accepted and the unbind
// answered, 1 when the session failed in any step.
int client_main(int argc, char **argv, submit_step submit);

#endif
