// One hexadecimal digit, for every reader of hex text in the programs.
#ifndef TARVEX_APPS_HEX_DIGIT_H
#define TARVEX_APPS_HEX_DIGIT_H

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
inline int unhex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
