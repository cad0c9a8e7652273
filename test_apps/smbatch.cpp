// smbatch: binds to an SMSC as a transmitter and submits every smpp_msg of
// its configuration, each with all its submit_sm fields and a short message
// written as hex text.
#include <libxml/tree.h>

#include "client_main.h"
#include "smpp.h"

namespace {

bool is_message(xmlNodePtr n)
{
    return n->type == XML_ELEMENT_NODE &&
           xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>("smpp_msg")) == 0;
}

// Sends, in document order, every smpp_msg element from the first one on,
// under sequence numbers rising from 3; text, comments and other elements
// between them are passed over. Stops at the first message that fails.
int submit_all(xmlNodePtr smpp_msg, int sock_tcp)
{
    int secuencia = 3;
    for (; smpp_msg; smpp_msg = smpp_msg->next) {
        if (!is_message(smpp_msg))
            continue;
        int rc = do_smpp_send_message2(smpp_msg, sock_tcp, secuencia);
        secuencia++;
        if (rc != 0)
            return -1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return client_main(argc, argv, submit_all);
}
