// The optional parameter tags that the text helpers read and write, by
// name, from the codec's table of tags.
#ifndef TARVEX_TEXT_TLV_TAG_H
#define TARVEX_TEXT_TLV_TAG_H

#include <cstdint>

namespace tarvex::text::detail {

enum tlv_tag : std::uint16_t {
#define TLV_TAG(t, name, size) name = t,
#include "tlv_tags.def"
};

} // namespace tarvex::text::detail

#endif
