// The C++ interface beside the hand-written codec, in the same run as the C
// API's rows (codec_bench.cpp):
//  - BM_view_decode: tarvex::decode of the submit_sm of submit_sm_rt (its two
//    TLVs) into a view, with the allocations it makes counted, against
//    BM_hand_decode, and against BM_hand_view_decode, a hand-written decoder
//    of that PDU that copies nothing: the floor of a view decode;
//  - BM_cpp_encode: tarvex::encode of that record<submit_sm_t>, against
//    BM_hand_encode;
//  - BM_view_decode_submit_multi/N and BM_view_decode_payload/N: the cost of
//    a view decode against the PDU's size, per octet ("per_octet"), for
//    1, 16 and 254 destinations and a message_payload of 16, 1024 and 4000
//    octets.
// Each benchmark first checks what it decodes or encodes, so that no row can
// drift into doing less work.
#include <benchmark/benchmark.h>

#include <string>

#include <tarvex/tarvex.hpp>

#include "alloc_count.h"
#include "bench_records.h"
#include "hand_codec.h"

namespace {

using bench::message;
using bench::rt_submit_sm;

std::vector<std::uint8_t> wire_of(const auto &rec)
{
    std::vector<std::uint8_t> w;
    if (!tarvex::encode(rec, w))
        std::abort();
    return w;
}

// One view decode a round; the view's fields are read so that none of the
// work can be left out.
void decode_rounds(benchmark::State &state, const std::vector<std::uint8_t> &wire)
{
    std::uint64_t before = bench::allocations();
    for (auto _ : state) {
        auto v = tarvex::decode(wire);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    double allocs = static_cast<double>(bench::allocations() - before);
    state.counters["allocs"] =
        benchmark::Counter(allocs, benchmark::Counter::kAvgIterations);
    state.counters["octets"] = static_cast<double>(wire.size());
    state.counters["per_octet"] = benchmark::Counter(
        static_cast<double>(wire.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

void BM_view_decode(benchmark::State &state)
{
    std::vector<std::uint8_t> wire = wire_of(rt_submit_sm());
    auto v = tarvex::decode_as<tarvex::submit_sm_view>(wire);
    if (!v || v->destination_addr() != "1121312309000" ||
        tarvex::find_tlv(*v, tarvex::tlv::user_message_reference) != 36 || v->tlvs().size() != 2) {
        state.SkipWithError("the view decoder gives other fields");
        return;
    }
    decode_rounds(state, wire);
}
BENCHMARK(BM_view_decode);

// The floor of a view decode: the same PDU decoded by a hand-written
// decoder that copies nothing and checks what hand_decode checks.
void BM_hand_view_decode(benchmark::State &state)
{
    std::vector<std::uint8_t> wire = wire_of(rt_submit_sm());
    bench::HandSubmitSmView v{};
    if (!bench::hand_view_decode(wire.data(), wire.size(), v) ||
        v.destination_addr != "1121312309000" || v.tlv_count != 2) {
        state.SkipWithError("the hand-written view decoder gives other fields");
        return;
    }
    for (auto _ : state) {
        bool ok = bench::hand_view_decode(wire.data(), wire.size(), v);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_hand_view_decode);

void BM_cpp_encode(benchmark::State &state)
{
    tarvex::record<submit_sm_t> r = rt_submit_sm();
    std::uint8_t buf[1024];
    std::size_t len = 0;
    if (tarvex::encoded_size(r) != 110) {
        state.SkipWithError("encode gives another size");
        return;
    }
    std::uint64_t before = bench::allocations();
    for (auto _ : state) {
        auto n = tarvex::encode(r, buf);
        len = n ? *n : 0;
        benchmark::DoNotOptimize(len);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}
BENCHMARK(BM_cpp_encode);

void BM_view_decode_submit_multi(benchmark::State &state)
{
    tarvex::record<submit_multi_t> m;
    if (!m.set_text(&submit_multi_t::source_addr, "09000011111") || !m.set_short_message(message))
        std::abort();
    for (int i = 0; i < state.range(0); ++i) {
        std::string addr = "4477009" + std::to_string(10000 + i);
        if (!(i % 2 ? m.add_dest(tarvex::ton::international, tarvex::npi::isdn, addr)
                    : m.add_dest("list_" + std::to_string(i))))
            std::abort();
    }
    std::vector<std::uint8_t> wire = wire_of(m);
    auto v = tarvex::decode_as<tarvex::submit_multi_view>(wire);
    if (!v || v->number_of_dests() != state.range(0)) {
        state.SkipWithError("the view decoder gives other fields");
        return;
    }
    decode_rounds(state, wire);
}
BENCHMARK(BM_view_decode_submit_multi)->Arg(1)->Arg(16)->Arg(254);

// A deliver_sm whose text is a message_payload of N octets: beyond the 1024
// that a record holds, so the TLV is put after a record's encoding by hand.
void BM_view_decode_payload(benchmark::State &state)
{
    tarvex::record<deliver_sm_t> d;
    if (!d.set_text(&deliver_sm_t::source_addr, "447700900123"))
        std::abort();
    std::vector<std::uint8_t> wire = wire_of(d);
    auto n = static_cast<std::size_t>(state.range(0));
    wire.insert(wire.end(), {0x04, 0x24, static_cast<std::uint8_t>(n >> 8),
                             static_cast<std::uint8_t>(n)});
    for (std::size_t i = 0; i < n; ++i)
        wire.push_back(static_cast<std::uint8_t>(message[i % message.size()]));
    auto size = static_cast<std::uint32_t>(wire.size());
    for (int i = 0; i < 4; ++i)
        wire[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    auto v = tarvex::decode_as<tarvex::deliver_sm_view>(wire);
    auto payload = v ? tarvex::find_tlv(*v, tarvex::tlv::message_payload) : std::nullopt;
    if (!payload || payload->size() != n) {
        state.SkipWithError("the view decoder gives other fields");
        return;
    }
    decode_rounds(state, wire);
}
BENCHMARK(BM_view_decode_payload)->Arg(16)->Arg(1024)->Arg(4000);

} // namespace
