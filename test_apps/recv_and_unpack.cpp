// The receiving step of every exchange: read one whole PDU, check its
// framing and type, print it, decode it.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "exchange_io.h"
#include "smpp.h"
#include "tarvex_structs.h"

namespace {

// The SMPP v3.4 header is 16 octets; nothing longer than the receive
// buffer is ever read into it.
constexpr uint32_t header_octets = 16;

int codec_failed(const char *call, const char *sep)
{
    printf("Error in %s():%d:%s%s\n", call, tarvex_errno, sep, tarvex_strerror);
    return -1;
}

uint32_t load_be32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return ntohl(v);
}

} // namespace

int recv_and_unpack(int sock, void *response, uint32_t expected_id)
{
    uint8_t head[4];

    std::memset(local_buffer, 0, sizeof local_buffer);
    std::memset(head, 0, sizeof head);
    ret = peek_length(sock, head);
    if (ret != 0) {
        puts("Error in recv(PEEK)");
        return -1;
    }
    std::memcpy(&tempo, head, sizeof tempo);
    uint32_t announced = ntohl(tempo);
    if (announced < header_octets || announced > sizeof local_buffer) {
        printf("Error in recv(): command_length %u is outside %u to %u octets, PDU refused\n",
               announced, header_octets, static_cast<unsigned>(sizeof local_buffer));
        return -1;
    }
    local_buffer_len = static_cast<int>(announced);
    ret = recv_all(sock, local_buffer, local_buffer_len);
    if (ret != 0) {
        printf("Error in recv(%d bytes)\n", local_buffer_len);
        return -1;
    }

    std::memset(print_buffer, 0, sizeof print_buffer);
    ret = tarvex_dumpBuf(print_buffer, sizeof print_buffer, local_buffer, local_buffer_len);
    if (ret != 0)
        return codec_failed("tarvex_dumpBuf", "\n");
    puts(trace_separator);
    printf("RECEIVE BUFFER \n%s\n", reinterpret_cast<char *>(print_buffer));

    // Only the awaited response is decoded into its record, or a
    // generic_nack, with which an SMSC answers a request it cannot take: that
    // is the header alone, which every record begins with, so the caller's
    // comparison then shows its command_id and command_status.
    uint32_t id = load_be32(local_buffer + 4);
    if (id != expected_id && id != GENERIC_NACK) {
        printf("Error in recv(): command_id 0x%08X is neither the awaited 0x%08X nor "
               "generic_nack, PDU refused\n",
               id, expected_id);
        return -1;
    }
    ret = tarvex_unpack2(response, local_buffer, local_buffer_len);
    if (ret != 0)
        return codec_failed("tarvex_unpack", "");

    std::memset(print_buffer, 0, sizeof print_buffer);
    ret = tarvex_dumpPdu2(print_buffer, sizeof print_buffer, response);
    if (ret != 0)
        return codec_failed("tarvex_dumpPdu", "\n");
    printf("RECEIVE PDU \n%s\n", reinterpret_cast<char *>(print_buffer));
    return 0;
}
