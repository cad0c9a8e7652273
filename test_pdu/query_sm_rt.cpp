// Round trip of a query_sm.
#include "core.h"

int main(int, char **)
{
    query_sm_t a, b;
    clear(a);
    clear(b);
    set_header(b, QUERY_SM);
    set_text(b.message_id, "989898");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    doTest(QUERY_SM, &a, &b);
    return 0;
}
