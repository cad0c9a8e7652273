// libtarvex for C++20: everything of the C++ interface in one include.
//  - views.hpp     decode(): zero-copy views of PDUs (pdu_view, <pdu>_view)
//  - record.hpp    record<T>: owned C records with their lists; to_record()
//  - encode.hpp    encode(), encoded_size(), view_of()
//  - find_tlv.hpp  typed getters of optional parameters
//  - tlv.hpp       the TLV tag table and the tlv::<name> constants
//  - codes.hpp     command_id, command_status, ton, npi, message_state
//  - pdu_text.hpp  to_string() and to_json() of views
//  - frame.hpp     frame(): where a PDU of a stream ends
//  - result.hpp    error and result<T>: errors as values
// Nothing throws, nothing keeps global state, and every call may be made
// from any thread (a view or record is used by one thread at a time, as any
// object is).
#ifndef TARVEX_TARVEX_HPP
#define TARVEX_TARVEX_HPP

#include "codes.hpp"
#include "encode.hpp"
#include "find_tlv.hpp"
#include "frame.hpp"
#include "pdu_text.hpp"
#include "record.hpp"
#include "result.hpp"
#include "tlv.hpp"
#include "views.hpp"

#endif
