// Mobile-originated deliver_sm that the ESME refused or left unanswered,
// each waiting for its next try at a time of the simulator's clock.
#ifndef TARVEX_SMSC_REDELIVERIES_HPP
#define TARVEX_SMSC_REDELIVERIES_HPP

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "smpp_time.hpp"

namespace tarvex::smsc {

template <class Item> class redeliveries {
  public:
    void add(millis at, Item item) { waiting_.emplace(at, std::move(item)); }

    // Those whose time has come by `now`, the earliest first.
    std::vector<Item> due(millis now)
    {
        std::vector<Item> out;
        while (!waiting_.empty() && waiting_.begin()->first <= now) {
            out.push_back(std::move(waiting_.begin()->second));
            waiting_.erase(waiting_.begin());
        }
        return out;
    }
    std::optional<millis> next() const
    {
        if (waiting_.empty())
            return std::nullopt;
        return waiting_.begin()->first;
    }
    std::size_t size() const { return waiting_.size(); }

  private:
    // Equal times keep their order of arrival.
    std::multimap<millis, Item> waiting_;
};

} // namespace tarvex::smsc

#endif
