// The decoder's table of integer parameter sizes against the tag list it is
// built from: every one of the 65536 tags, so that a row shared by two high
// octets or a tag in the wrong row shows.
#include <gtest/gtest.h>

#include <map>

#include "codec_names.h"

namespace unit {
namespace {

TEST(TlvIntSize, EveryTagAsTheTagListSays)
{
    const std::map<unsigned, int> listed = {
#define TVX_TLV_INT(t, name, size) {t, size},
#include "def_frame/tlv_tags.def"
    };
    ASSERT_EQ(listed.at(0x0427), 1); // message_state
    ASSERT_EQ(listed.at(0x0204), 2); // user_message_reference
    ASSERT_EQ(listed.at(0x0017), 4); // qos_time_to_live
    for (unsigned tag = 0; tag <= 0xFFFF; ++tag) {
        auto it = listed.find(tag);
        int want = it == listed.end() ? 0 : it->second;
        ASSERT_EQ(tarvex::tlv_int_size(static_cast<uint16_t>(tag)), want) << "tag " << tag;
    }
}

} // namespace
} // namespace unit
