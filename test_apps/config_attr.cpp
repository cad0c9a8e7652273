#include "config_attr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

long attr_long(xmlNodePtr p, const char *name)
{
    xmlChar *v = xmlGetProp(p, reinterpret_cast<const xmlChar *>(name));
    if (!v)
        return 0;
    long n = std::strtol(reinterpret_cast<const char *>(v), nullptr, 10);
    xmlFree(v);
    return n;
}

void attr_text(xmlNodePtr p, const char *name, char *dest, int width)
{
    std::memset(dest, 0, static_cast<size_t>(width));
    xmlChar *v = xmlGetProp(p, reinterpret_cast<const xmlChar *>(name));
    if (!v)
        return;
    std::snprintf(dest, static_cast<size_t>(width), "%s", reinterpret_cast<const char *>(v));
    xmlFree(v);
}

void attr_text(xmlNodePtr p, const char *name, uint8_t *dest, int width)
{
    attr_text(p, name, reinterpret_cast<char *>(dest), width);
}

int attr_int(xmlNodePtr p, const char *name)
{
    return static_cast<int>(attr_long(p, name));
}

uint8_t attr_u8(xmlNodePtr p, const char *name)
{
    return static_cast<uint8_t>(attr_long(p, name));
}
