// The main of both demo clients: options, configuration file, element
// search, and the session around the program's own messages.
#ifndef TARVEX_CLIENTS_CLIENT_MAIN_H
#define TARVEX_CLIENTS_CLIENT_MAIN_H

#include <libxml/tree.h>

#include <cstdint>
#include <vector>

#include "client_config.h"

// Reads the program's messages from its first smpp_msg element on; false
// after the line that refuses one.
typedef bool (*message_reader)(xmlNodePtr smpp_msg, std::vector<outgoing_message> &out);

struct client_program {
    message_reader read_messages;
};

// Runs a whole client: returns -1 when it stops before any connection
// attempt (help, bad options, a file that does not parse, an element
// missing, a value refused), with nothing sent; after it, 0 when every
// message was accepted and the unbind answered, 1 when the session failed
// in any step, after a last line that counts the messages accepted.
int client_main(int argc, char **argv, const client_program &program);

#endif
