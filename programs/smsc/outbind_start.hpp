// Starting an outbind on an event loop: at start-up (--outbind) on the
// loop's thread, and from the HTTP API's thread through loop::post.
#ifndef TARVEX_SMSC_OUTBIND_START_HPP
#define TARVEX_SMSC_OUTBIND_START_HPP

#include <string>

#include <tarvex/result.hpp>

#include "hub.hpp"
#include "logger.hpp"
#include "smsc_connection.hpp"

namespace tarvex::smsc {

// On the thread of `here.loop`: connects to the account's ESME, the
// connection sending the outbind once it is up. Errors: outbind_refusal,
// or the loop's when the connect cannot start at all.
result<void> start_outbind(hub &h, logger &log, loop_sessions &here,
                           const connection_settings &cs, const std::string &system_id);

// From any other thread: start_outbind on the loop's thread, its result
// once the loop ran it (outbind_no_answer if it does not within seconds,
// as when the loop is ending).
result<void> request_outbind(hub &h, logger &log, loop_sessions &here,
                             const connection_settings &cs, const std::string &system_id);

} // namespace tarvex::smsc

#endif
