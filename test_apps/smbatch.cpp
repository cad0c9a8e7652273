// smbatch: binds to an SMSC as a transmitter and submits every smpp_msg of
// its configuration, each with all its submit_sm fields and a short message
// written as hex text.
#include <libxml/tree.h>

#include "client_main.h"

namespace {

bool is_message(xmlNodePtr n)
{
    return n->type == XML_ELEMENT_NODE &&
           xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>("smpp_msg")) == 0;
}

// Every smpp_msg element from the first one on, in document order, to be
// sent in that order; text, comments and other
// elements between them are passed over.
bool every_message(xmlNodePtr smpp_msg, std::vector<outgoing_message> &out)
{
    for (; smpp_msg; smpp_msg = smpp_msg->next) {
        if (!is_message(smpp_msg))
            continue;
        out.emplace_back();
        if (!read_hex_message(smpp_msg, out.back()))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return client_main(argc, argv, client_program{every_message});
}
