// Round trip of a replace_sm; its time fields stay empty.
#include "core.h"

int main(int, char **)
{
    replace_sm_t a, b;
    clear(a);
    clear(b);
    set_header(b, REPLACE_SM);
    set_text(b.message_id, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    set_short_message(b);
    doTest(REPLACE_SM, &a, &b);
    return 0;
}
