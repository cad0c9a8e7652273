// Reading the attributes of a configuration element. A configuration is
// untrusted input: every value is read whole and checked against what it
// feeds, and a value that does not fit is refused with one line naming the
// element (with its line in the file), the attribute, the value's length or
// text and the limit, never cut or wrapped. An attribute that is missing
// and one that is empty read alike.
#ifndef TARVEX_CLIENTS_CONFIG_ATTR_H
#define TARVEX_CLIENTS_CONFIG_ATTR_H

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The value of attribute `name`, whole, entities resolved; empty when the
// attribute is missing.
std::string attr_value(xmlNodePtr p, const char *name);

// Prints "Error in configuration: <element> at line N: " and the printf
// text, with a line end; an element past the lines that the parser counts
// is named by its number among the elements of its name ("<smpp_msg>
// number 70001, after line 65534: "). Returns false, for the callers'
// returns.
bool config_refused(xmlNodePtr p, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// A C-Octet String field of `width` octets, its NUL included, from the
// text of `name`: refused when longer than width - 1 octets.
// `field` names the field in the refusal.
bool attr_cstr(xmlNodePtr p, const char *name, const char *field, uint8_t *dest, size_t width);

// A whole decimal number from `lo` to `hi` (digits only, blanks around
// them allowed). A missing or empty attribute gives `absent` when
// `optional`, and is refused otherwise.
bool attr_whole(xmlNodePtr p, const char *name, long lo, long hi, bool optional, long absent,
                long *out);
// A one-octet field: a whole number from 0 to 255, 0 when missing.
bool attr_u8(xmlNodePtr p, const char *name, uint8_t *out);
// A positive number of seconds from `lo` to `hi`, decimals allowed
// ("2", "0.5"); `absent` when missing or empty.
bool attr_seconds(xmlNodePtr p, const char *name, double lo, double hi, double absent,
                  double *out);

#endif
