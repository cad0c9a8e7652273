// Answering requests: make_response(request, status) gives the record of
// the request's response type (submit_sm_resp for a submit_sm, record or
// view), its sequence_number the request's and its command_status the one
// given; the rest of its body is for the caller to fill. A request type
// without a response (alert_notification, outbind) or a response does not
// compile: has_response<T> says which do. The pairs come from pdus.def.
#ifndef TARVEX_RESPONSE_HPP
#define TARVEX_RESPONSE_HPP

#include <cstdint>
#include <type_traits>

#include "codes.hpp"
#include "record.hpp"
#include "views.hpp"

namespace tarvex {

namespace detail {
// The record type of a command_id.
template <std::uint32_t Id> struct record_of_id {};
#define TVX_PDU(name, constant, id)                                                        \
    template <> struct record_of_id<id> {                                                  \
        using type = ::name##_t;                                                           \
    };
#include "def_frame/pdus.def"

template <class R>
constexpr std::uint32_t response_of = record_traits<R>::command_id | response_bit;
template <class R>
concept answerable = (record_traits<R>::command_id & response_bit) == 0 &&
                     requires { typename record_of_id<response_of<R>>::type; };
} // namespace detail

// A record<T> or <pdu>_view of a request that has a response.
template <class X>
concept has_response = requires { typename X::record_type; } &&
                       detail::answerable<typename X::record_type>;

// The C record type that answers a request of C record type R.
template <class R>
    requires detail::answerable<R>
using response_record_t = typename detail::record_of_id<detail::response_of<R>>::type;

template <class Request>
    requires has_response<Request>
record<response_record_t<typename Request::record_type>>
make_response(const Request &request, command_status status = command_status::ESME_ROK)
{
    record<response_record_t<typename Request::record_type>> r;
    if constexpr (requires { request.sequence_number(); })
        r->sequence_number = request.sequence_number(); // a view
    else
        r->sequence_number = request->sequence_number;
    r->command_status = static_cast<std::uint32_t>(status);
    return r;
}

} // namespace tarvex

#endif
