// The optional parameter tags that the text helpers read and write, by
// name, from the codec's table of tags.
#ifndef TARVEX_TEXT_TLV_TAG_H
#define TARVEX_TEXT_TLV_TAG_H

#include <cstdint>

namespace tarvex::text::detail {

enum tlv_tag : std::uint16_t {
#define TVX_TLV_TAG(t, name, kind, size) name = t,
#include "def_frame/tlv_tags.def"
};

} // namespace tarvex::text::detail

#endif
