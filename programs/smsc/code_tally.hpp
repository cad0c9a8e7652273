// Counts by command_id or command_status, kept as numbers in arrays so that
// counting a PDU costs an increment; named only when the statistics are read.
#ifndef TARVEX_SMSC_CODE_TALLY_HPP
#define TARVEX_SMSC_CODE_TALLY_HPP

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tarvex::smsc {

class code_tally {
  public:
    enum class kind : std::uint8_t { pdu, status };
    explicit code_tally(kind k) : kind_(k) {}

    // Counts go down too (a receipt given back); the sum over shards is right
    // in unsigned arithmetic even when one shard's count went below zero.
    void add(std::uint32_t code, std::uint64_t n = 1)
    {
        std::size_t i = index(code);
        if (i < direct) {
            counts_[i] += n;
            touched_.set(i);
        } else {
            others_[code] += n;
        }
    }
    // Adds the counts to `out` by name; a code counted once stays listed.
    void name_into(std::map<std::string, std::uint64_t> &out) const;

  private:
    // PDUs: the low nine bits of the command_id and the response bit;
    // statuses: the standard's and the vendors' range.
    static constexpr std::size_t direct = 0x500;
    std::size_t index(std::uint32_t code) const
    {
        if (kind_ == kind::status)
            return code < direct ? code : direct;
        if (code & 0x7FFFFE00u)
            return direct;
        return (code & 0x1FFu) | (code >> 31) << 9;
    }
    std::uint32_t code_at(std::size_t i) const
    {
        if (kind_ == kind::status)
            return static_cast<std::uint32_t>(i);
        return static_cast<std::uint32_t>(i & 0x1FFu) | static_cast<std::uint32_t>(i >> 9) << 31;
    }

    kind kind_;
    std::array<std::uint64_t, direct> counts_{};
    std::bitset<direct> touched_;
    std::map<std::uint32_t, std::uint64_t> others_;
};

} // namespace tarvex::smsc

#endif
