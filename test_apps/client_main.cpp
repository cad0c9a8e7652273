#include "client_main.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange_io.h"
#include "path_option.h"
#include "smpp.h"
#include "tcp.h"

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
    int sock_tcp = -1;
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
    int status = session_failed;
    size_t accepted = 0;
    size_t unanswered = 0;
    session_timeout_s = tcp.timeout_s;
    if (do_tcp_connect(tcp, &sock_tcp) != 0) {
        puts("Error in tcp connect.");
    } else {
        if (do_smpp_connect(bind, sock_tcp) != 0) {
            puts("Error in smpp connect.");
        } else {
            uint32_t sequence = program.first_sequence;
            for (outgoing_message &m : messages) {
                submit_outcome o = submit_message(sock_tcp, m, sequence++);
                if (o == submit_outcome::accepted) {
                    ++accepted;
                    continue;
                }
                if (o == submit_outcome::unanswered)
                    unanswered = accepted + 1;
                puts("Error in smpp send message.");
                break;
            }
            // A wait that ran out leaves the stream where nothing more can
            // be read with sense, and a closed one takes nothing: the
            // session ends without the unbind.
            if (!session_timed_out && !session_closed) {
                if (do_smpp_close(sock_tcp) != 0)
                    puts("Error in smpp close.");
                else if (accepted == messages.size())
                    status = 0;
            }
        }
        do_tcp_close(sock_tcp);
    }
    if (status != 0)
        print_accepted(accepted, messages.size(), unanswered);
    return status;
}
