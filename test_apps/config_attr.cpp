/*
 * Turns the text attributes of an XML element into checked values, one attribute a call. Each
 * reader fetches its text through attr_value, tests it and writes its output only once the test
 * has passed. A failed test goes to config_refused, which prints one line and returns the false
 * that the reader hands on. Numbers are trimmed of blanks and must look right before strtol or
 * strtod converts them.
 */
#include "config_attr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

std::string attr_value(xmlNodePtr p, const char *name)
{
    // xmlGetProp returns an allocated copy, so it is released with xmlFree once the std::string
    // holds the text.
    xmlChar *v = xmlGetProp(p, reinterpret_cast<const xmlChar *>(name));
    if (!v)
        return {};
    std::string s(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return s;
}

namespace {

// The last line that the parser records as it is; past it, every element
// is on "line 65535".
constexpr long last_exact_line = 65534;

// The element's place among the elements of its name under its parent,
// from 1.
long number_of(xmlNodePtr p)
{
    long n = 1;
    // Siblings that are not elements, such as the text between tags, are not counted.
    for (xmlNodePtr q = p->prev; q; q = q->prev)
        if (q->type == XML_ELEMENT_NODE && xmlStrcmp(q->name, p->name) == 0)
            ++n;
    return n;
}

} // namespace

bool config_refused(xmlNodePtr p, const char *fmt, ...)
{
    const char *name = reinterpret_cast<const char *>(p->name);
    long line = xmlGetLineNo(p);
    if (line > 0 && line <= last_exact_line)
        printf("Error in configuration: <%s> at line %ld: ", name, line);
    else
        printf("Error in configuration: <%s> number %ld, after line %ld: ", name, number_of(p),
               last_exact_line);
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    putchar('\n');
    return false;
}

bool attr_cstr(xmlNodePtr p, const char *name, const char *field, uint8_t *dest, size_t width)
{
    std::string v = attr_value(p, name);
    // No trimming here, so blanks count: a width of 21 takes 20 octets and refuses 21. `width`
    // must be at least 1, or width - 1 wraps.
    if (v.size() > width - 1)
        return config_refused(p, "%s is %zu octets, %s holds at most %zu", name, v.size(), field,
                              width - 1);
    // Clearing the whole field supplies the NUL and leaves no old octets after a short value.
    std::memset(dest, 0, width);
    std::memcpy(dest, v.data(), v.size());
    return true;
}

namespace {

// The result points into `v`, which must outlive it; callers therefore keep the string in a
// variable.
std::string_view trimmed(const std::string &v)
{
    const char *blanks = " \t\r\n";
    size_t from = v.find_first_not_of(blanks);
    if (from == std::string::npos)
        return {};
    size_t to = v.find_last_not_of(blanks);
    return std::string_view(v).substr(from, to - from + 1);
}

bool digits_only(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

bool attr_whole(xmlNodePtr p, const char *name, long lo, long hi, bool optional, long absent,
                long *out)
{
    std::string v = attr_value(p, name);
    std::string_view s = trimmed(v);
    if (s.empty()) {
        if (!optional)
            return config_refused(p, "no %s, a whole number from %ld to %ld", name, lo, hi);
        *out = absent;
        return true;
    }
    // More digits than any limit has: out of range, without overflow.
    bool ok = digits_only(s) && s.size() <= 18;
    // The view has no NUL at its end, so strtol gets a copy.
    long n = ok ? std::strtol(std::string(s).c_str(), nullptr, 10) : 0;
    if (!ok || n < lo || n > hi)
        return config_refused(p, "%s \"%s\" is not a whole number from %ld to %ld", name,
                              v.c_str(), lo, hi);
    *out = n;
    return true;
}

bool attr_u8(xmlNodePtr p, const char *name, uint8_t *out)
{
    long n = 0;
    if (!attr_whole(p, name, 0, 255, true, 0, &n))
        return false;
    *out = static_cast<uint8_t>(n);
    return true;
}

bool attr_seconds(xmlNodePtr p, const char *name, double lo, double hi, double absent,
                  double *out)
{
    std::string v = attr_value(p, name);
    std::string_view s = trimmed(v);
    if (s.empty()) {
        *out = absent;
        return true;
    }
    // Digits with at most one decimal point among or before them: no sign,
    // exponent, hex or "inf".
    size_t point = s.find('.');
    // With no point, substr(0, npos) takes everything. ".5" and "2." pass, "." has no digits and
    // is refused, and "1.2.3" fails because its part is "2.3".
    std::string_view whole = s.substr(0, point);
    std::string_view part = point == std::string_view::npos ? "" : s.substr(point + 1);
    bool ok = (digits_only(whole) || whole.empty()) && (part.empty() || digits_only(part)) &&
              !(whole.empty() && part.empty()) && s.size() <= 30;
    double n = ok ? std::strtod(std::string(s).c_str(), nullptr) : 0;
    if (!ok || n < lo || n > hi)
        return config_refused(p, "%s \"%s\" is not a number of seconds from %g to %g", name,
                              v.c_str(), lo, hi);
    *out = n;
    return true;
}
