// The hex text of smbatch's hex attribute: short_message's octets written
// as hexadecimal digits.
#ifndef TARVEX_CLIENTS_CONFIG_HEX_H
#define TARVEX_CLIENTS_CONFIG_HEX_H

#include "hex_text.h" // unhex

// cut_hex_comment ends the text at its first '#', then the first '*' of
// the rest, then the first '\'' (a comment follows) by writing a NUL there.
// In what is left, bytes up to 0x2F as a signed char (0x80 and above
// included) separate digits, and every other byte must be a hex digit:
// hex_fault gives the index of the first that is not, or -1. hex2bin cuts
// the comment, then decodes: two adjacent digits make a byte, high digit
// first, and a lone digit a byte of its value. It returns the count
// written, or -1 after printing "Bad hex digit encountered." with nothing
// written. `bin` needs room for one byte per two characters, rounded up.
void cut_hex_comment(char *hex);
long hex_fault(const char *hex);
int hex2bin(char *hex, unsigned char *bin);

#endif
