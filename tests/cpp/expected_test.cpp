// Built as C++23: where the standard library has std::expected, a result
// converts to it, value or error.
#include <gtest/gtest.h>

#include <tarvex/tarvex.hpp>

namespace {

TEST(Expected, ResultsConvertWhereTheLibraryHasIt)
{
#if defined(__cpp_lib_expected)
    tarvex::result<int> failed = tarvex::error(tarvex::errc::arg, "no");
    std::expected<int, tarvex::error> e = failed;
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), tarvex::error(tarvex::errc::arg, "no"));
    tarvex::result<int> three = 3;
    std::expected<int, tarvex::error> v = std::move(three);
    EXPECT_EQ(*v, 3);
    std::expected<void, tarvex::error> none = tarvex::result<void>();
    EXPECT_TRUE(none);
#else
    GTEST_SKIP() << "no std::expected in this standard library";
#endif
}

} // namespace
