// Reading the simulator's settings from a TOML file. Every error names the
// file, the line and the key: "smsc.toml:12: account[1].password: ...".
// Keys the format does not know are errors too, so that a misspelt one is
// not silently ignored.
#ifndef TARVEX_SMSC_CONFIG_FILE_HPP
#define TARVEX_SMSC_CONFIG_FILE_HPP

#include <string>
#include <string_view>

#include <tarvex/result.hpp>

#include "settings.hpp"

namespace tarvex::smsc {

// The settings of the file at `path`.
result<settings> load_config(const std::string &path);
// The same from text; `name` stands for the file in errors.
result<settings> parse_config(std::string_view text, std::string_view name);

// A command_status by its name (ESME_RTHROTTLED) or number (0x58, 88).
std::optional<command_status> status_of_name(std::string_view name);

} // namespace tarvex::smsc

#endif
