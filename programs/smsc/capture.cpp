/*
 * Writes the two directions of an SMPP session to a text file as time-stamped hex dumps. octets()
 * gathers the pieces of each direction in a buffer of its own, cuts whole PDUs off the front with
 * frame() and passes them to pdu(), which masks a password in a copy, then dumps it. Once a
 * direction cannot be framed, its later octets are dropped. The caller owns what open() returns;
 * deleting it closes the file.
 */
#include "capture.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <tarvex/frame.hpp>
#include <tarvex/views.hpp>
#include <tarvex/tarvex_structs.h>

#include "time_stamp.hpp"

namespace tarvex::smsc {

capture_file *capture_file::open(const std::string &dir, std::uint64_t session, std::string &why)
{
    std::string path = dir + "/session-" + std::to_string(session) + ".txt";
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return new capture_file(f);
}

capture_file::~capture_file() { std::fclose(f_); }

void capture_file::octets(bool in, std::span<const std::uint8_t> octets)
{
    std::vector<std::uint8_t> &buf = pending_[in];
    if (lost_[in])
        return;
    buf.insert(buf.end(), octets.begin(), octets.end());
    std::size_t at = 0;
    for (;;) {
        // This span points into buf, so the octets consumed are erased after the loop and not
        // within it.
        std::span<const std::uint8_t> rest = std::span(buf).subspan(at);
        frame_result f = frame(rest);
        if (f.status == frame_status::incomplete)
            break;
        if (f.status == frame_status::unframable) {
            std::fprintf(f_, "(%.*s)\n", static_cast<int>(f.reason.size()), f.reason.data());
            pdu(in, rest);
            lost_[in] = true;
            at = buf.size();
            break;
        }
        pdu(in, rest.first(f.length));
        at += f.length;
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at));
}

namespace {

// A bind's or an outbind's password shown as '*', octet for octet, as the
// clients' traces show it; the decoder finds where it lies.
void mask_password(std::vector<std::uint8_t> &pdu)
{
    auto v = decode(pdu);
    if (!v)
        return;
    std::visit(
        [&](const auto &b) {
            // Bodies without a password() are left alone. The view it returns lies inside pdu, so
            // the pointer difference is the password's offset there.
            if constexpr (requires { b.password(); }) {
                std::string_view pw = b.password();
                auto at = static_cast<std::size_t>(
                    reinterpret_cast<const std::uint8_t *>(pw.data()) - pdu.data());
                for (std::size_t i = 0; i < pw.size(); ++i)
                    pdu[at + i] = '*';
            }
        },
        v->body());
}

} // namespace

void capture_file::pdu(bool in, std::span<const std::uint8_t> shown)
{
    std::vector<std::uint8_t> octets(shown.begin(), shown.end());
    // An outbind of ours carries a password too.
    mask_password(octets);
    std::fprintf(f_, "%s %s\n", utc_stamp(true).c_str(), in ? "ESME -> SMSC" : "SMSC -> ESME");
    // The dump's size: 73 characters a line of 16 octets, and its NUL.
    std::vector<std::uint8_t> text(octets.size() / 16 * 73 + 80);
    tarvex_dumpBuf(text.data(), static_cast<int>(text.size()), octets.data(),
                   static_cast<int>(octets.size()));
    std::fputs(reinterpret_cast<const char *>(text.data()), f_);
    // Flushed for each PDU, so the file can be followed while the session runs.
    std::fflush(f_);
}

} // namespace tarvex::smsc
