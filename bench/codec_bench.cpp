// Encode and decode of one submit_sm (the values of the submit_sm round-trip
// program, with its user_message_reference and message_payload TLVs): the
// library's tarvex_pack / tarvex_unpack against the hand-written codec of
// hand_codec.cpp; decoding on 1, 2 and 4 threads; the record dump. Before timing, main checks that both codecs agree on the
// bytes and on the decoded values, so the baseline cannot drift into doing
// less work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "hand_codec.h"
#include "node_pool.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"

namespace {

constexpr char message[] = "Zarnof Quilbe Tevrin"; // 20 octets, sent without NUL
constexpr uint16_t message_length = sizeof message - 1;
constexpr uint16_t user_message_reference = 36;

void fill_body(submit_sm_t &r)
{
    std::memset(&r, 0, sizeof r);
    r.command_id = SUBMIT_SM;
    r.sequence_number = 1;
    std::strcpy(reinterpret_cast<char *>(r.service_type), "SMS");
    r.source_addr_ton = 2;
    r.source_addr_npi = 1;
    std::strcpy(reinterpret_cast<char *>(r.source_addr), "09000011111");
    r.dest_addr_ton = 2;
    r.dest_addr_npi = 0;
    std::strcpy(reinterpret_cast<char *>(r.destination_addr), "1121312309000");
    r.sm_length = message_length;
    std::memcpy(r.short_message, message, message_length);
}

// The record with its two TLVs, built as the round-trip program builds them.
struct LibraryMessage {
    submit_sm_t rec;
    LibraryMessage()
    {
        fill_body(rec);
        tlv_t t;
        std::memset(&t, 0, sizeof t);
        t.tag = 0x0204; // user_message_reference
        t.length = 2;
        t.value.val16 = user_message_reference;
        build_tlv(&rec.tlv, &t);
        t.tag = 0x0424; // message_payload
        t.length = message_length;
        std::memcpy(t.value.octet, message, message_length);
        build_tlv(&rec.tlv, &t);
    }
    ~LibraryMessage() { destroy_tlv(rec.tlv); }
};

bench::HandSubmitSm hand_message()
{
    bench::HandSubmitSm m;
    std::memset(&m, 0, sizeof m);
    fill_body(m.body);
    m.has_user_message_reference = true;
    m.user_message_reference = user_message_reference;
    m.payload_length = message_length;
    std::memcpy(m.payload, message, message_length);
    return m;
}

struct Wire {
    uint8_t bytes[1024];
    int len = 0;
};

Wire library_wire()
{
    LibraryMessage m;
    Wire w;
    tarvex_pack(SUBMIT_SM, w.bytes, sizeof w.bytes, &w.len, &m.rec);
    return w;
}

void BM_tarvex_pack(benchmark::State &state)
{
    LibraryMessage m;
    uint8_t buf[1024];
    int len = 0;
    for (auto _ : state) {
        int rc = tarvex_pack(SUBMIT_SM, buf, sizeof buf, &len, &m.rec);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}
BENCHMARK(BM_tarvex_pack);

void BM_hand_encode(benchmark::State &state)
{
    bench::HandSubmitSm m = hand_message();
    uint8_t buf[1024];
    size_t len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&m);
        len = bench::hand_encode(m, buf, sizeof buf);
        benchmark::DoNotOptimize(len);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}
BENCHMARK(BM_hand_encode);

// The record is cleared before each decode, as the library asks, and the
// nodes that decoding built are freed.
void BM_tarvex_unpack(benchmark::State &state)
{
    Wire w = library_wire();
    submit_sm_t rec;
    for (auto _ : state) {
        std::memset(&rec, 0, sizeof rec);
        int rc = tarvex_unpack(SUBMIT_SM, &rec, w.bytes, w.len);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(rec);
        destroy_tlv(rec.tlv);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.len);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_tarvex_unpack);

void BM_hand_decode(benchmark::State &state)
{
    Wire w = library_wire();
    bench::HandSubmitSm m;
    for (auto _ : state) {
        bool ok = bench::hand_decode(w.bytes, static_cast<size_t>(w.len), m);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.len);
}
BENCHMARK(BM_hand_decode);

// Decoding on several threads at once, each on its own copy of the bytes,
// is BM_tarvex_unpack registered in main with 1, 2 and 4 threads: PDUs per
// second over all threads give the scaling. Registered only on the default
// allocator (the pool of node_pool.cpp serves one thread).

// The record dump of the same submit_sm into the 2048-octet text that the
// programs use.
void BM_tarvex_dumpPdu(benchmark::State &state)
{
    LibraryMessage m;
    uint8_t text[2048];
    for (auto _ : state) {
        int rc = tarvex_dumpPdu(SUBMIT_SM, text, sizeof text, &m.rec);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::strlen(reinterpret_cast<char *>(text))));
}
BENCHMARK(BM_tarvex_dumpPdu);

// Both codecs must write the same bytes, and decode them to the same values.
bool codecs_agree()
{
    Wire lib = library_wire();
    bench::HandSubmitSm m = hand_message();
    uint8_t hand[1024];
    size_t hand_len = bench::hand_encode(m, hand, sizeof hand);
    if (lib.len == 0 || hand_len != static_cast<size_t>(lib.len) ||
        std::memcmp(hand, lib.bytes, hand_len) != 0) {
        std::fprintf(stderr, "tarvex_pack (%d octets) and the hand encoder (%zu) differ\n",
                     lib.len, hand_len);
        return false;
    }
    bench::HandSubmitSm back;
    std::memset(&back, 0, sizeof back);
    submit_sm_t rec;
    std::memset(&rec, 0, sizeof rec);
    bool ok = bench::hand_decode(lib.bytes, hand_len, back) &&
              tarvex_unpack(SUBMIT_SM, &rec, lib.bytes, lib.len) == 0 && rec.tlv &&
              rec.tlv->next && !rec.tlv->next->next;
    if (ok) {
        back.body.tlv = rec.tlv; // the only field the hand record does not fill
        const tlv_t &umr = *rec.tlv;
        const tlv_t &payload = *rec.tlv->next;
        ok = std::memcmp(&back.body, &rec, sizeof rec) == 0 &&
             back.has_user_message_reference && umr.tag == 0x0204 &&
             umr.value.val16 == back.user_message_reference &&
             back.user_message_reference == user_message_reference &&
             payload.tag == 0x0424 && payload.length == back.payload_length &&
             std::memcmp(payload.value.octet, back.payload, back.payload_length) == 0 &&
             back.payload_length == message_length &&
             std::memcmp(back.payload, message, message_length) == 0;
    }
    destroy_tlv(rec.tlv);
    if (!ok)
        std::fprintf(stderr, "tarvex_unpack and the hand decoder disagree: %s\n",
                     tarvex_strerror);
    return ok;
}

} // namespace

// --node_pool runs the library on the pooling allocator of node_pool.cpp
// instead of malloc.
bool take_node_pool_flag(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--node_pool") == 0) {
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

int main(int argc, char **argv)
{
    if (take_node_pool_flag(argc, argv))
        bench::install_node_pool();
    else
        benchmark::RegisterBenchmark("BM_tarvex_unpack_threads", BM_tarvex_unpack)
            ->Threads(1)
            ->Threads(2)
            ->Threads(4)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!codecs_agree())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
