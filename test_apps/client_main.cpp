#include "client_main.h"

#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client_link.h"
#include "path_option.h"
#include "tarvex/io/loop.hpp"

namespace {

// The exit status of a session that failed after the connection attempt.
constexpr int session_failed = 1;

const char help_text[] =
    " -c file.xml [-h]\n"
    "    -c /path/to/file.xml: config file path.\n"
    "    -h : Help, show this message.\n"
    "exit status:\n"
    "    0   every message was accepted and the unbind answered.\n"
    "    1   the session failed from the connection on; the last line counts the\n"
    "        messages that the SMSC accepted. Those were accepted before the\n"
    "        failure (a later message refused or unanswered, a failed unbind): a\n"
    "        retry of the same file sends them again. A message that went\n"
    "        unanswered may have been accepted too.\n"
    "    255 nothing was sent: help, options, or the configuration refused.\n";

bool is_element(xmlNodePtr n, const char *name)
{
    return n->type == XML_ELEMENT_NODE &&
           xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// Follows the sibling links from `*c` to the first element named `name`
// and leaves `*c` on it. Prints the missing-tag line, which names the
// element that was searched for and where (`where`), and returns -1 when
// the siblings run out.
int find_tag(xmlNodePtr *c, const char *name, const char *where)
{
    while (*c && !is_element(*c, name))
        *c = (*c)->next;
    if (!*c) {
        printf("Can't find tag <%s> %s.\n", name, where);
        return -1;
    }
    return 0;
}

// The root element must be config; conn_tcp is searched from its first
// child, conn_smpp from conn_tcp on and the first smpp_msg from conn_smpp
// on: each search goes on from where the previous one stopped, so the
// elements must come in this order. -1 after the missing-tag line.
int find_elements(xmlNodePtr c, xmlNodePtr *conn_tcp, xmlNodePtr *conn_smpp,
                  xmlNodePtr *smpp_msg)
{
    if (!is_element(c, "config")) {
        printf("Can't find tag <config>: the root element is <%s>.\n",
               reinterpret_cast<const char *>(c->name));
        return -1;
    }
    c = c->children;
    if (find_tag(&c, "conn_tcp", "in <config>") != 0)
        return -1;
    *conn_tcp = c;
    if (find_tag(&c, "conn_smpp", "after <conn_tcp>") != 0)
        return -1;
    *conn_smpp = c;
    if (find_tag(&c, "smpp_msg", "after <conn_smpp>") != 0)
        return -1;
    *smpp_msg = c;
    return 0;
}

// The document of `path`, or null after the line that gives the path and
// why it could not be read or parsed.
xmlDocPtr read_document(const char *path)
{
    // A folder opens for reading on Linux, and only its reads fail.
    struct stat st;
    FILE *f = std::fopen(path, "rb");
    int why = !f ? errno : fstat(fileno(f), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (f)
        std::fclose(f);
    if (why != 0) {
        printf("Error in xmlParseFile(): cannot read %s: %s\n", path, std::strerror(why));
        return nullptr;
    }
    xmlDocPtr d = xmlParseFile(path);
    if (!d) {
        const xmlError *e = xmlGetLastError();
        std::string why = e && e->message ? e->message : "not well-formed XML";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        printf("Error in xmlParseFile(): %s, line %d: %s\n", path, e ? e->line : 0,
               why.c_str());
    }
    return d;
}

// The dotted IPv4 address of `host`, or false after the line that names it
// and the resolver's reason.
bool look_up(const std::string &host, std::string &found)
{
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        printf("Error in getaddrinfo(): host \"%s\" does not resolve: %s\n", host.c_str(),
               rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
        if (list)
            freeaddrinfo(list);
        return false;
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in *>(list->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(list);
    found = text;
    return true;
}

// Runs the session on an event loop of its own until the connection has
// ended; false after the line that says why it could not start.
bool run_session(const tcp_settings &tcp, const tarvex::record<bind_transmitter_t> &bind,
                 std::vector<outgoing_message> &messages, client_outcome &outcome)
{
    tarvex::io::client_options target;
    if (!look_up(tcp.host, target.host))
        return false;
    target.port = tcp.port;
    target.connect_timeout = std::chrono::milliseconds(std::llround(tcp.timeout_s * 1000));
    target.local_address = tcp.src_addr;
    target.local_port = tcp.src_port;
    auto lp = tarvex::io::loop::create();
    if (!lp) {
        printf("Error in the event loop: %s\n", std::string(lp.error().text()).c_str());
        return false;
    }
    auto id = (*lp)->connect(target, std::make_unique<client_link>(tcp, bind, messages, outcome));
    if (!id) {
        printf("Error in connect(%s:%u): %s\n", tcp.host.c_str(), tcp.port,
               std::string(id.error().text()).c_str());
        return false;
    }
    if (tarvex::result<void> ran = (*lp)->run(); !ran) {
        printf("Error in the event loop: %s\n", std::string(ran.error().text()).c_str());
        return false;
    }
    return true;
}

// The last line of a failed session: what the SMSC accepted, and the
// message whose answer never came, which it may have accepted.
void print_accepted(size_t accepted, size_t total, size_t unanswered)
{
    printf("Messages accepted: %zu of %zu", accepted, total);
    if (unanswered)
        printf("; message %zu was sent and not answered: the SMSC may have accepted it",
               unanswered);
    putchar('\n');
}

} // namespace

int client_main(int argc, char **argv, const client_program &program)
{
    const char *file_config = nullptr;
    xmlNodePtr conn_tcp = nullptr;
    xmlNodePtr conn_smpp = nullptr;
    xmlNodePtr smpp_msg = nullptr;
    const char *prog = argc > 0 ? argv[0] : "";

    if (read_path_option(argc, argv, "c:h", 'c', help_text, &file_config) != 0)
        return -1;
    if (!file_config || file_config[0] == '\0')
        return missing_path(prog, help_text);
    xmlDocPtr d = read_document(file_config);
    if (!d) {
        print_usage(prog, help_text);
        return -1;
    }
    xmlNodePtr c = xmlDocGetRootElement(d);
    if (!c) {
        puts("Error in xmlDocGetRootElement()");
        print_usage(prog, help_text);
        xmlFreeDoc(d);
        return -1;
    }

    // The whole configuration is read and checked before anything is sent.
    tcp_settings tcp;
    tarvex::record<bind_transmitter_t> bind;
    std::vector<outgoing_message> messages;
    if (find_elements(c, &conn_tcp, &conn_smpp, &smpp_msg) != 0 ||
        !read_tcp_settings(conn_tcp, tcp) || !read_bind(conn_smpp, bind) ||
        !program.read_messages(smpp_msg, messages)) {
        xmlFreeDoc(d);
        return -1;
    }
    xmlFreeDoc(d);

    // From here on the session decides the status: 0 only when every
    // message was accepted and the unbind answered.
    client_outcome outcome;
    int status = session_failed;
    if (!run_session(tcp, bind, messages, outcome))
        puts("Error in tcp connect.");
    else if (outcome.unbound && outcome.accepted == messages.size())
        status = 0;
    if (status != 0)
        print_accepted(outcome.accepted, messages.size(), outcome.unanswered);
    return status;
}
