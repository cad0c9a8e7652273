// Splitting and filling under a caller's name, for the C and C++ calls.
#ifndef TARVEX_TEXT_TEXT_SPLIT_H
#define TARVEX_TEXT_TEXT_SPLIT_H

#include "text.hpp"

namespace tarvex::text::detail {

result<std::vector<part>> split_text(const char *call, std::string_view utf8,
                                     const split_options &opt);
result<void> fill_record(const char *call, submit_sm_t &sm, const part &p);

} // namespace tarvex::text::detail

#endif
