// The C++ calls decode and encode quietly and run the full pass only for
// the text of a refusal: should the full pass then accept, the passes
// disagree, and the call says so with errc::internal, never a success or an
// error without a text.
#include <gtest/gtest.h>

#include <cstring>

#include "call_status.h"
#include "record_codec.h"
#include "tarvex/record.hpp"

namespace {

TEST(Passes, AFullPassThatAcceptsIsADisagreement)
{
    tarvex::CallStatus none;
    tarvex::error e = none.refusal("tarvex::decode", "submit_sm");
    EXPECT_EQ(e.kind(), tarvex::errc::internal);
    EXPECT_EQ(e.text(), "tarvex::decode: submit_sm: the quiet pass refused what the full pass "
                        "accepts (a fault of libtarvex)");

    tarvex::CallStatus failed;
    failed.code = TARVEX_ETRUNC;
    std::strcpy(failed.text, "tarvex::decode: submit_sm.sm_length at octet 60: cut");
    EXPECT_EQ(failed.refusal("tarvex::decode", "submit_sm"),
              tarvex::error(TARVEX_ETRUNC, "tarvex::decode: submit_sm.sm_length at octet 60: cut"));

    // A record that encodes, put through the refusal path as if the quiet
    // pass had refused it.
    tarvex::record<enquire_link_t> r;
    std::uint8_t buf[16];
    tarvex::error enc = tarvex::detail::encode_refused(ENQUIRE_LINK, &r.get(), buf, sizeof buf);
    EXPECT_EQ(enc.kind(), tarvex::errc::internal);
    EXPECT_EQ(enc.text(), "tarvex::encode: enquire_link: the quiet pass refused what the full "
                          "pass accepts (a fault of libtarvex)");

    std::uint8_t small[15];
    tarvex::error room = tarvex::detail::encode_refused(ENQUIRE_LINK, &r.get(), small,
                                                        sizeof small);
    EXPECT_EQ(room.kind(), tarvex::errc::nospc);
}

} // namespace
