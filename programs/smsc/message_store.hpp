// The messages the simulator accepted, by message_id, with their states.
// The store is bounded: to make room it drops the oldest messages that have
// reached a final state; when every message is still pending it is full.
// Shards of the simulator each keep a store and share one count against the
// limit: a shard makes room among its own messages.
#ifndef TARVEX_SMSC_MESSAGE_STORE_HPP
#define TARVEX_SMSC_MESSAGE_STORE_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tarvex/codes.hpp>

#include "settings.hpp"
#include "smpp_time.hpp"

namespace tarvex::smsc {

struct address {
    std::uint8_t ton = 0, npi = 0;
    std::string addr;
    bool operator==(const address &) const = default;
};

// One destination of a message and how it ends.
struct destination {
    address to;
    message_state planned = message_state::delivered; // drawn when accepted
    message_state outcome = message_state::enroute;   // when it ended
    unsigned error = 0;                               // the receipt's err
};

struct message {
    std::uint64_t serial = 0; // order of acceptance
    std::string id;
    std::size_t account = 0;
    std::uint64_t origin = 0; // the session that submitted it
    std::string service_type;
    address from;
    std::vector<destination> to; // one, or those of a submit_multi that were accepted
    std::uint8_t esm_class = 0, protocol_id = 0, priority_flag = 0;
    std::uint8_t registered_delivery = 0, data_coding = 0, sm_default_msg_id = 0;
    std::vector<std::uint8_t> content; // short_message, or message_payload
    // Parameters that a vendor_tlv rule adds to the message's receipts.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> vendor_tlvs;
    millis submitted = 0;
    std::optional<millis> scheduled, expires;
    millis attempt = 0;     // when the outcome takes effect
    unsigned generation = 0; // moves on when replace_sm changes the times
    bool notified = false;   // its intermediate notification went
    message_state state = message_state::enroute;
    millis done = 0; // when it reached its final state
    // The state query_sm reports: the first destination's.
    bool final() const { return state != message_state::enroute && state != message_state::accepted; }
};

class message_store {
  public:
    // `shared`: the count of every shard's messages, or null for a store
    // alone. The messages' ids are made by make_message_id in `format`
    // with `seed` from their serials, which the store is keyed by.
    explicit message_store(std::size_t limit, std::atomic<std::size_t> *shared = nullptr,
                           id_format format = id_format::decimal, std::uint64_t seed = 0)
        : limit_(limit), own_(shared ? nullptr : new std::atomic<std::size_t>(0)),
          count_(shared ? shared : own_.get()), format_(format), seed_(seed)
    {
    }

    // Keeps the message; null when the store holds `limit` messages and
    // none of them is final, or one of its serial.
    // `m` is taken only when it is kept.
    message *add(message &&m);
    // The message of that id (hex digits in any case), or null.
    message *find(std::string_view id);
    message *find(std::uint64_t serial)
    {
        auto it = by_serial_.find(serial);
        return it == by_serial_.end() ? nullptr : &it->second;
    }
    // Records that the message reached `state` at `at`; it may then make
    // room for newer ones.
    void finish(message &m, message_state state, millis at);

    // Messages of the account not yet final.
    std::size_t pending(std::size_t account) const;
    std::size_t size() const { return by_serial_.size(); }
    std::size_t limit() const { return limit_; }
    std::uint64_t dropped() const { return dropped_; }

    // Every message, for cancel_sm by address.
    template <class F> void each(F &&f)
    {
        for (auto &[serial, m] : by_serial_)
            f(m);
    }

    // Holds a place under the shared limit for the next add, while one is
    // free; false when none is: then this store makes room among its own
    // final messages, or another shard gives a place.
    bool reserve_place()
    {
        for (std::size_t n = count_->load(std::memory_order_relaxed); n < limit_;)
            if (count_->compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
                ++granted_;
                return true;
            }
        return false;
    }
    bool has_final() const { return !finals_.empty(); }
    // Drops the oldest final message and keeps its place under the limit
    // for another shard's store (given with take_place); false when there is none.
    bool give_place();
    void take_place() { ++granted_; }
    // Places taken and not used go back under the limit.
    void return_places();

  private:
    // Drops the oldest final message; false when there is none.
    bool drop_oldest(bool keep_place = false);


    std::size_t limit_;
    std::unique_ptr<std::atomic<std::size_t>> own_;
    std::atomic<std::size_t> *count_;
    std::size_t granted_ = 0; // places given by another shard
    id_format format_;
    std::uint64_t seed_;
    // By serial, which comes in order: neighbours in the table, unlike ids'
    // hashes, so that a full store is not a cache miss on every message.
    std::unordered_map<std::uint64_t, message> by_serial_;
    // The serials of final messages, the oldest on top.
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> finals_;
    std::unordered_map<std::size_t, std::size_t> pending_;
    std::uint64_t dropped_ = 0;
};

} // namespace tarvex::smsc

#endif
