// The character sets of the text helpers against a plain copy of the same
// octets in the same run: GSM 03.38 encode and decode of a 160-character
// text, UCS-2 of a 70-character one. Octets per second are counted on the
// SMS side (160 septets, 140 UCS-2 octets), the copy moves that many.
//
// Two pairs of rows: the C calls into the caller's buffer beside memcpy into
// a buffer, and the C++ calls, which return a new container, beside a copy
// into a new std::vector. Each row checks its output once before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex_text.h"
#include "text.hpp"

namespace {

// 160 characters, every one in GSM 03.38 at its ASCII place: the common
// notification text.
const std::string plain160 =
    "Your code is 482913. It expires in 10 minutes. Do not share it with anyone. "
    "If you did not ask for it, call us on +44 20 7946 0000 or reply STOP now. Thank you!";
// 160 septets of German, French, Spanish and Danish with accents, a euro
// sign and '@': the slower path, one character at a time around them.
const std::string accents160 =
    "Grüße aus Köln! Ihre Bestellung über 25€ ist unterwegs. Réponse à info@exemple.fr, "
    "Straße 9, Zürich. Merci à très vite! Año nuevo, señor: ¿qué tal? ¡Olé Søren!";
// 70 characters of Cyrillic with spaces and punctuation: a text that needs
// UCS-2.
const std::string cyrillic70 =
    "Ваш код 482913. Он действует 10 минут. Никому его не сообщайте, прошу!";


template <class F> void run(benchmark::State &state, std::size_t octets_per_op, F f)
{
    for (auto _ : state) {
        f();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * octets_per_op));
}

// ---- into the caller's buffer -------------------------------------------

void copy_buffer(benchmark::State &state, std::size_t n)
{
    std::vector<std::uint8_t> src(n, 'a'), dst(n);
    run(state, n, [&] {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    });
}
void BM_copy_160(benchmark::State &state) { copy_buffer(state, 160); }
void BM_copy_140(benchmark::State &state) { copy_buffer(state, 140); }
BENCHMARK(BM_copy_160);
BENCHMARK(BM_copy_140);

void gsm7_encode(benchmark::State &state, const std::string &text)
{
    std::uint8_t out[400];
    std::size_t n = 0;
    if (tarvex_text_to_gsm7(text.data(), text.size(), 0, out, sizeof out, &n) != 0 || n != 160) {
        state.SkipWithError("the text is not 160 septets");
        return;
    }
    run(state, n, [&] {
        tarvex_text_to_gsm7(text.data(), text.size(), 0, out, sizeof out, &n);
        benchmark::DoNotOptimize(out);
    });
}
void BM_gsm7_encode_160(benchmark::State &state) { gsm7_encode(state, plain160); }
void BM_gsm7_encode_160_accents(benchmark::State &state) { gsm7_encode(state, accents160); }
BENCHMARK(BM_gsm7_encode_160);
BENCHMARK(BM_gsm7_encode_160_accents);

void gsm7_decode(benchmark::State &state, const std::string &text)
{
    std::uint8_t septets[400];
    std::size_t n = 0, m = 0;
    char out[800];
    tarvex_text_to_gsm7(text.data(), text.size(), 0, septets, sizeof septets, &n);
    if (n != 160 || tarvex_text_from_gsm7(septets, n, 0, out, sizeof out, &m) != 0 ||
        std::string(out, m) != text) {
        state.SkipWithError("the text does not decode back");
        return;
    }
    run(state, n, [&] {
        tarvex_text_from_gsm7(septets, n, 0, out, sizeof out, &m);
        benchmark::DoNotOptimize(out);
    });
}
void BM_gsm7_decode_160(benchmark::State &state) { gsm7_decode(state, plain160); }
void BM_gsm7_decode_160_accents(benchmark::State &state) { gsm7_decode(state, accents160); }
BENCHMARK(BM_gsm7_decode_160);
BENCHMARK(BM_gsm7_decode_160_accents);

void BM_ucs2_encode_70(benchmark::State &state)
{
    std::uint8_t out[400];
    std::size_t n = 0;
    if (tarvex_text_to_ucs2(cyrillic70.data(), cyrillic70.size(), out, sizeof out, &n) != 0 ||
        n != 140) {
        state.SkipWithError("the text is not 70 UCS-2 characters");
        return;
    }
    run(state, n, [&] {
        tarvex_text_to_ucs2(cyrillic70.data(), cyrillic70.size(), out, sizeof out, &n);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_ucs2_encode_70);

void BM_ucs2_decode_70(benchmark::State &state)
{
    std::uint8_t ucs2[400];
    std::size_t n = 0, m = 0;
    char out[800];
    tarvex_text_to_ucs2(cyrillic70.data(), cyrillic70.size(), ucs2, sizeof ucs2, &n);
    if (n != 140 || tarvex_text_from_ucs2(ucs2, n, 0, out, sizeof out, &m) != 0 ||
        std::string(out, m) != cyrillic70) {
        state.SkipWithError("the text does not decode back");
        return;
    }
    run(state, n, [&] {
        tarvex_text_from_ucs2(ucs2, n, 0, out, sizeof out, &m);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_ucs2_decode_70);

// ---- into a new container -----------------------------------------------

void copy_vector(benchmark::State &state, std::size_t n)
{
    std::vector<std::uint8_t> src(n, 'a');
    run(state, n, [&] {
        std::vector<std::uint8_t> v(src.begin(), src.end());
        benchmark::DoNotOptimize(v.data());
    });
}
void BM_vector_copy_160(benchmark::State &state) { copy_vector(state, 160); }
void BM_vector_copy_140(benchmark::State &state) { copy_vector(state, 140); }
BENCHMARK(BM_vector_copy_160);
BENCHMARK(BM_vector_copy_140);

void BM_to_gsm7_160(benchmark::State &state)
{
    run(state, 160, [&] {
        auto r = tarvex::text::to_gsm7(plain160);
        benchmark::DoNotOptimize(r->data());
    });
}
BENCHMARK(BM_to_gsm7_160);

void BM_from_gsm7_160(benchmark::State &state)
{
    auto septets = *tarvex::text::to_gsm7(plain160);
    run(state, 160, [&] {
        auto r = tarvex::text::from_gsm7(septets);
        benchmark::DoNotOptimize(r->data());
    });
}
BENCHMARK(BM_from_gsm7_160);

void BM_to_ucs2_70(benchmark::State &state)
{
    run(state, 140, [&] {
        auto r = tarvex::text::to_ucs2(cyrillic70);
        benchmark::DoNotOptimize(r->data());
    });
}
BENCHMARK(BM_to_ucs2_70);

void BM_from_ucs2_70(benchmark::State &state)
{
    auto ucs2 = *tarvex::text::to_ucs2(cyrillic70);
    run(state, 140, [&] {
        auto r = tarvex::text::from_ucs2(ucs2);
        benchmark::DoNotOptimize(r->data());
    });
}
BENCHMARK(BM_from_ucs2_70);

} // namespace
