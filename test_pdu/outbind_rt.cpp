// Round trip of an outbind.
#include "core.h"

int main(int, char **)
{
    outbind_t a, b;
    clear(a);
    clear(b);
    set_header(b, OUTBIND);
    set_text(b.system_id, "system_id");
    set_text(b.password, "zqvk");
    doTest(OUTBIND, &a, &b);
    return 0;
}
