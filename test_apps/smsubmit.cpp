// smsubmit: binds to an SMSC as a transmitter and submits the first
// smpp_msg of its configuration as a text message.
#include "client_main.h"

namespace {

bool first_message(xmlNodePtr smpp_msg, std::vector<outgoing_message> &out)
{
    out.emplace_back();
    return read_text_message(smpp_msg, out.back());
}

} // namespace

int main(int argc, char **argv)
{
    return client_main(argc, argv, client_program{first_message});
}
