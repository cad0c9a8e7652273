// Log lines to standard error with a level, from any thread. Passwords
// never reach it: nothing logs a bind's fields.
#ifndef TARVEX_SMSC_LOGGER_HPP
#define TARVEX_SMSC_LOGGER_HPP

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::smsc {

enum class log_level : int { error, warn, info, debug };

std::optional<log_level> log_level_of(std::string_view name);

class logger {
  public:
    explicit logger(log_level level) : level_(level) {}
    bool enabled(log_level l) const { return l <= level_; }
    void write(log_level l, std::string_view line);

  private:
    log_level level_;
    std::mutex m_;
};

} // namespace tarvex::smsc

#endif
