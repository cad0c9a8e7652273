// A text as a JSON string, for the programs' JSON output.
#ifndef TARVEX_APPS_JSON_TEXT_H
#define TARVEX_APPS_JSON_TEXT_H

#include <string>

// `s` as a JSON string, quotes included.
std::string json_string(const std::string &s);

#endif
