// The programs' one helper that reads the field lists: what they need to
// know of a PDU's fields beyond what the library's calls give them.
#ifndef TARVEX_APPS_RECORD_FIELDS_H
#define TARVEX_APPS_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>

#include "tarvex_structs.h"

// The name of a PDU by its command_id ("submit_sm"), or "PDU 0x%08X" for
// an identifier that is none of the 27.
const char *pdu_name(uint32_t command_id);

// Whether `command_id` is one of the 27 PDUs.
bool is_smpp_pdu(uint32_t command_id);

// Whether the record of the PDU `command_id` has a list for optional
// parameters (false for one that is none of the 27).
bool pdu_has_tlv_list(uint32_t command_id);

// Sets every C-Octet String and one-octet field of a submit_sm body from a
// source of named values, in wire order: text(name, field, width) fills a
// text field, u8(name, field) a number; each returns false to refuse its
// value, which stops the filling there. short_message, its length and the
// list are left to the caller. Returns whether every field was set.
template <class Text, class U8> bool fill_submit_sm_body(submit_sm_t &req, Text &&text, U8 &&u8)
{
    bool ok = true;
#define TVX_CSTR(name, width) ok = ok && text(#name, req.name, width);
#define TVX_U08(name) ok = ok && u8(#name, req.name);
#define TVX_OSTR(name, width, len)
#define TVX_TLVS(name)
#include "def_frame/field_defaults.inc"
#include "def_frame/submit_sm.def"
#include "def_frame/field_undef.inc"
    return ok;
}

#endif
