/*
 * Connects to an account's outbind address, with the work done on the event loop's thread.
 * request_outbind() posts start_outbind() to the loop and waits for its result in an answer both
 * sides own. Success means that the connect was started, not that the ESME was reached.
 */
#include "outbind_start.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <tarvex/io/loop.hpp>

#include "outbind.hpp"

namespace tarvex::smsc {

result<void> start_outbind(hub &h, logger &log, loop_sessions &here,
                           const connection_settings &cs, const std::string &system_id)
{
    auto acct = outbind_account(h.config(), system_id);
    if (!acct)
        return acct.error();
    const account &a = **acct;
    connection_settings out = cs;
    // Points into the hub's configuration, so the account must stay in place while the connection
    // uses these settings.
    out.outbind = &a;
    io::client_options co;
    co.host = a.outbind->host;
    co.port = a.outbind->port;
    auto id = here.loop->connect(co, std::make_unique<smsc_connection>(h, log, here, out));
    if (!id)
        return id.error();
    log.write(log_level::info, "outbind of \"" + a.system_id + "\": connecting to " + co.host +
                                   ":" + std::to_string(co.port));
    return {};
}

result<void> request_outbind(hub &h, logger &log, loop_sessions &here,
                             const connection_settings &cs, const std::string &system_id)
{
    // Shared with the posted call, which may run after the wait gave up.
    struct answer {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<result<void>> value;
    };
    auto ans = std::make_shared<answer>();
    // cs and system_id are copied because the call may run after this function returned; h, log
    // and here are references and must outlive it. Giving up does not cancel the call, so a
    // connect may still start later.
    here.loop->post([ans, &h, &log, &here, cs, system_id](io::loop &) {
        result<void> r = start_outbind(h, log, here, cs, system_id);
        std::lock_guard hold(ans->lock);
        ans->value = std::move(r);
        ans->ready.notify_one();
    });
    std::unique_lock hold(ans->lock);
    // The predicate also covers an answer stored before the wait began. On the loop's own thread
    // this would block the thread that has to run the posted call.
    if (!ans->ready.wait_for(hold, std::chrono::seconds(10), [&] { return ans->value.has_value(); }))
        return error(outbind_no_answer, "the event loop did not take the outbind");
    return std::move(*ans->value);
}

} // namespace tarvex::smsc
