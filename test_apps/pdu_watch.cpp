#include "pdu_watch.h"

#include <algorithm>

#include "tarvex/frame.hpp"

std::span<const uint8_t> pdu_watch::take(std::span<const uint8_t> in)
{
    if (unframable_)
        return in;
    // The 4 octets of command_length first, then the rest of the PDU.
    size_t want = current_.size() < 4 ? 4 - current_.size() : announced_ - current_.size();
    std::span<const uint8_t> part = in.first(std::min(want, in.size()));
    current_.insert(current_.end(), part.begin(), part.end());
    if (current_.size() == 4 && announced_ == 0) {
        tarvex::frame_result f = tarvex::frame(current_, max_pdu_);
        announced_ = f.command_length;
        if (f.status == tarvex::frame_status::unframable) {
            unframable_ = true;
            return in;
        }
    }
    if (announced_ != 0 && current_.size() == announced_) {
        last_.swap(current_);
        current_.clear();
        announced_ = 0;
    }
    return part;
}
