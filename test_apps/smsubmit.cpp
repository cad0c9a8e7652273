// smsubmit: binds to an SMSC as a transmitter and submits the first
// smpp_msg of its configuration as a text message.
#include "client_main.h"
#include "smpp.h"

int main(int argc, char **argv)
{
    return client_main(argc, argv, do_smpp_send_message);
}
