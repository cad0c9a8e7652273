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
    generic_nack_t nack;
    void *into = response;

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

    // Only the awaited response is decoded into its record; an SMSC that
    // cannot take the request answers generic_nack, which is the header
    // alone and goes into its own record.
    uint32_t id = load_be32(local_buffer + 4);
    if (id == GENERIC_NACK) {
        std::memset(&nack, 0, sizeof nack);
        into = &nack;
    } else if (id != expected_id) {
        printf("Error in recv(): command_id 0x%08X is neither the awaited 0x%08X nor "
               "generic_nack, PDU refused\n",
               id, expected_id);
        return -1;
    }
    ret = tarvex_unpack2(into, local_buffer, local_buffer_len);
    if (ret != 0)
        return codec_failed("tarvex_unpack", "");

    std::memset(print_buffer, 0, sizeof print_buffer);
    ret = tarvex_dumpPdu2(print_buffer, sizeof print_buffer, into);
    if (ret != 0)
        return codec_failed("tarvex_dumpPdu", "\n");
    printf("RECEIVE PDU \n%s\n", reinterpret_cast<char *>(print_buffer));

    // Every record begins with the same header fields, so the caller's
    // comparison of command_id and command_status sees the generic_nack.
    if (into == &nack)
        std::memcpy(response, &nack, sizeof nack);
    return 0;
}
