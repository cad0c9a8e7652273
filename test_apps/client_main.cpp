#include "client_main.h"

#include <libxml/parser.h>

#include <cstdio>

#include "exchange_io.h"
#include "path_option.h"
#include "smpp.h"
#include "tcp.h"

namespace {

// The exit status of a session that failed after the connection attempt.
constexpr int session_failed = 1;

const char help_text[] = " -c file.xml [-h]\n"
                         "    -c /path/to/file.xml: config file path.\n"
                         "    -h : Help, show this message.\n";

// Follows the sibling links from `*c` to the first node named `name`,
// whatever its kind, and leaves `*c` on it. Prints the missing-tag message
// (no line end) and returns -1 when the siblings run out.
int find_tag(xmlNodePtr *c, const char *name)
{
    while (*c && xmlStrcmp((*c)->name, reinterpret_cast<const xmlChar *>(name)) != 0)
        *c = (*c)->next;
    if (!*c) {
        printf("Can't find tag <%s>.", name);
        return -1;
    }
    return 0;
}

// Finds config from the root element, then conn_tcp from its first child,
// conn_smpp from conn_tcp on and the first smpp_msg from conn_smpp on: each
// search goes on from where the previous one stopped, so the elements must
// come in this order. -1 after the missing-tag message.
int find_elements(xmlNodePtr c, xmlNodePtr *conn_tcp, xmlNodePtr *conn_smpp,
                  xmlNodePtr *smpp_msg)
{
    if (find_tag(&c, "config") != 0)
        return -1;
    c = c->children;
    if (!c) {
        printf("Can't find tag <%s>.", "config");
        return -1;
    }
    if (find_tag(&c, "conn_tcp") != 0)
        return -1;
    *conn_tcp = c;
    if (find_tag(&c, "conn_smpp") != 0)
        return -1;
    *conn_smpp = c;
    if (find_tag(&c, "smpp_msg") != 0)
        return -1;
    *smpp_msg = c;
    return 0;
}

} // namespace

int client_main(int argc, char **argv, submit_step submit)
{
    const char *file_config = nullptr;
    xmlDocPtr d = nullptr;
    xmlNodePtr c = nullptr;
    xmlNodePtr conn_tcp = nullptr;
    xmlNodePtr conn_smpp = nullptr;
    xmlNodePtr smpp_msg = nullptr;
    int sock_tcp = -1;
    const char *prog = argc > 0 ? argv[0] : "";

    if (read_path_option(argc, argv, "c:h", 'c', help_text, &file_config) != 0)
        return -1;
    if (!file_config || file_config[0] == '\0')
        return missing_path(prog, help_text);
    d = xmlParseFile(file_config);
    if (!d) {
        puts("Error in xmlParseFile()");
        print_usage(prog, help_text);
        return -1;
    }
    c = xmlDocGetRootElement(d);
    if (!c) {
        puts("Error in xmlDocGetRootElement()");
        print_usage(prog, help_text);
        xmlFreeDoc(d);
        return -1;
    }

    if (find_elements(c, &conn_tcp, &conn_smpp, &smpp_msg) != 0) {
        xmlFreeDoc(d);
        return -1;
    }

    // From here on the session decides the status: 0 only when every
    // message was accepted and the unbind answered.
    int status = session_failed;
    session_timeout_s = timeout_attr(conn_tcp);
    if (do_tcp_connect(conn_tcp, &sock_tcp) != 0) {
        puts("Error in tcp connect.");
    } else {
        if (do_smpp_connect(conn_smpp, sock_tcp) != 0) {
            puts("Error in smpp connect.");
        } else {
            bool sent = submit(smpp_msg, sock_tcp) == 0;
            if (!sent)
                puts("Error in smpp send message.");
            // A wait that ran out leaves the stream where nothing more can
            // be read with sense: the session ends without the unbind.
            if (!session_timed_out) {
                if (do_smpp_close(sock_tcp) != 0)
                    puts("Error in smpp close.");
                else if (sent)
                    status = 0;
            }
        }
        do_tcp_close(sock_tcp);
    }
    xmlFreeDoc(d);
    return status;
}
