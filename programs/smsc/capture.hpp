// --capture DIR: every PDU of a session, both ways, in the hex dump that
// pduview reads, each under a line with the time and the direction.
#ifndef TARVEX_SMSC_CAPTURE_HPP
#define TARVEX_SMSC_CAPTURE_HPP

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarvex::smsc {

class capture_file {
  public:
    // Opens DIR/session-N.txt; null (with `why` set) when it cannot.
    static capture_file *open(const std::string &dir, std::uint64_t session, std::string &why);
    ~capture_file();
    // Octets of the stream, in any pieces; each PDU is written once whole.
    // `in`: from the ESME. Octets that cannot be framed are written as they
    // are, once, and the direction is captured no further.
    void octets(bool in, std::span<const std::uint8_t> octets);

  private:
    explicit capture_file(std::FILE *f) : f_(f) {}
    void pdu(bool in, std::span<const std::uint8_t> octets);
    std::FILE *f_;
    std::vector<std::uint8_t> pending_[2];
    bool lost_[2] = {false, false};
};

} // namespace tarvex::smsc

#endif
