/* The std::error_category of tarvex::errc: one object for the process, as
 * std::error_code compares categories by address; it holds nothing. */
#include "tarvex/result.hpp"

namespace tarvex {
namespace {

class category final : public std::error_category {
  public:
    const char *name() const noexcept override { return "tarvex"; }
    std::string message(int code) const override
    {
        switch (static_cast<errc>(code)) {
#define TVX_ERRC(ident, number, text)                                                      \
    case errc::ident:                                                                      \
        return text;
#include "def_frame/errc.def"
        }
        return "error " + std::to_string(code);
    }
};

} // namespace

const std::error_category &error_category() noexcept
{
    static const category c;
    return c;
}

} // namespace tarvex
