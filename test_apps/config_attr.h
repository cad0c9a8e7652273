// Reading one attribute of a configuration element: text cut to the width
// of its destination, or a decimal number. A missing attribute and an empty
// one both give empty text or 0; reading never fails.
#ifndef TARVEX_CLIENTS_CONFIG_ATTR_H
#define TARVEX_CLIENTS_CONFIG_ATTR_H

#include <libxml/tree.h>

#include <cstdint>

// Clears `width` bytes of `dest`, then copies the value into it, NUL
// included, cut to `width` - 1 bytes.
void attr_text(xmlNodePtr p, const char *name, char *dest, int width);
void attr_text(xmlNodePtr p, const char *name, uint8_t *dest, int width);

// The value read as strtol reads base 10 (leading blanks and a sign taken,
// reading stops at the first non-digit, no digit gives 0), kept to its low
// bits by the conversion to the result type.
long attr_long(xmlNodePtr p, const char *name);
int attr_int(xmlNodePtr p, const char *name);
uint8_t attr_u8(xmlNodePtr p, const char *name);

#endif
