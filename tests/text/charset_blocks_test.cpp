// The UTF-16BE conversions against a reference that goes one character at a
// time with the module's own scalar steps (utf8_next, utf8_put): texts that
// put every boundary of the 16-octet block steps in every place (runs of 0
// to 33 characters after 0 to 16 octets, a two-octet character across a
// block's end, a bad octet at each position of a block, a surrogate at a
// block's edge), each into rooms from ample to too small by one unit. The
// outcome (fault, position, octets written) and the output must be the
// reference's, and nothing may be written past the room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset.h"
#include "charset_utf8.h"
#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex;
using charset::fault;
using charset::outcome;
using textutil::Bytes;
using textutil::hex;

struct Result {
    outcome o;
    Bytes out; // the `o.written` octets
};

// UTF-8 to UTF-16BE a character at a time.
Result ref_to_utf16be(const Bytes &in, std::size_t cap)
{
    Result r;
    std::size_t i = 0;
    while (i < in.size()) {
        char32_t c;
        std::size_t len = charset::utf8_next(in.data(), in.size(), i, c);
        if (len == 0) {
            r.o.f = fault::bad_utf8;
            break;
        }
        std::vector<char32_t> units;
        if (c > 0xFFFF)
            units = {0xD800 | ((c - 0x10000) >> 10), 0xDC00 | ((c - 0x10000) & 0x3FF)};
        else
            units = {c};
        if (cap - r.out.size() < 2 * units.size()) {
            r.o.f = fault::no_room;
            break;
        }
        for (char32_t u : units) {
            r.out.push_back(static_cast<std::uint8_t>(u >> 8));
            r.out.push_back(static_cast<std::uint8_t>(u));
        }
        i += len;
    }
    r.o.read = i;
    r.o.written = r.out.size();
    return r;
}

// UTF-16BE to UTF-8 a unit (or a surrogate pair) at a time.
Result ref_from_utf16be(const Bytes &in, std::size_t cap, bool replace)
{
    Result r;
    std::size_t i = 0, n = in.size();
    while (i < n) {
        char32_t c = 0;
        std::size_t used = 2;
        bool bad = false;
        if (n - i < 2) {
            bad = true; // an odd last octet
            used = 1;
        } else {
            c = static_cast<char32_t>(in[i] << 8 | in[i + 1]);
            if (c >= 0xD800 && c <= 0xDFFF) {
                char32_t lo = n - i >= 4 ? static_cast<char32_t>(in[i + 2] << 8 | in[i + 3]) : 0;
                bad = !(c <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF);
                if (!bad) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    used = 4;
                }
            }
        }
        if (bad) {
            if (!replace) {
                r.o.f = fault::bad_code;
                break;
            }
            c = charset::utf8_replacement;
        }
        if (cap - r.out.size() < charset::utf8_length(c)) {
            r.o.f = fault::no_room;
            break;
        }
        char buf[4];
        std::size_t k = charset::utf8_put(c, buf);
        r.out.insert(r.out.end(), buf, buf + k);
        i += used;
    }
    r.o.read = i;
    r.o.written = r.out.size();
    return r;
}

constexpr std::uint8_t guard = 0xEE;

// The conversion into a room of `cap` octets followed by guard octets, from
// an input in an allocation of its own size.
template <class F> Result run_into(const Bytes &in, std::size_t cap, F convert)
{
    Bytes input(in);
    Bytes room(cap + 64, guard);
    Result r;
    r.o = convert(input.data(), input.size(), room.data(), cap);
    for (std::size_t k = cap; k < room.size(); ++k)
        if (room[k] != guard) {
            ADD_FAILURE() << "written past the room of " << cap << " at " << k;
            break;
        }
    r.out.assign(room.begin(), room.begin() + static_cast<long>(std::min(r.o.written, cap)));
    return r;
}

void expect_same(const Result &got, const Result &want, const Bytes &in, std::size_t cap)
{
    EXPECT_EQ(static_cast<int>(got.o.f), static_cast<int>(want.o.f))
        << hex(in) << " cap " << cap;
    EXPECT_EQ(got.o.read, want.o.read) << hex(in) << " cap " << cap;
    EXPECT_EQ(got.o.written, want.o.written) << hex(in) << " cap " << cap;
    EXPECT_EQ(hex(got.out), hex(want.out)) << hex(in) << " cap " << cap;
}

// Rooms around what the whole output needs: ample, exact, short by one and
// two octets, and halfway.
std::vector<std::size_t> rooms(std::size_t need, std::size_t ample)
{
    std::vector<std::size_t> r = {ample, need, need / 2};
    if (need >= 1)
        r.push_back(need - 1);
    if (need >= 2)
        r.push_back(need - 2);
    return r;
}

void check_to_utf16be(const Bytes &in)
{
    std::size_t need = ref_to_utf16be(in, SIZE_MAX).o.written;
    for (std::size_t cap : rooms(need, charset::utf16_max_from_utf8(in.size()))) {
        Result got = run_into(in, cap, [](const std::uint8_t *p, std::size_t n,
                                          std::uint8_t *o, std::size_t c) {
            return charset::utf8_to_utf16be(p, n, o, c);
        });
        expect_same(got, ref_to_utf16be(in, cap), in, cap);
    }
    // The C++ call, with its container sized by itself.
    Result want = ref_to_utf16be(in, SIZE_MAX);
    auto cpp = text::to_ucs2(std::string(in.begin(), in.end()));
    ASSERT_EQ(static_cast<bool>(cpp), want.o.f == fault::none) << hex(in);
    if (cpp) {
        EXPECT_EQ(hex(*cpp), hex(want.out));
    }
}

void check_from_utf16be(const Bytes &in)
{
    for (bool replace : {false, true}) {
        std::size_t need = ref_from_utf16be(in, SIZE_MAX, replace).o.written;
        for (std::size_t cap : rooms(need, charset::utf8_max_from_utf16(in.size()))) {
            Result got = run_into(in, cap, [&](const std::uint8_t *p, std::size_t n,
                                               std::uint8_t *o, std::size_t c) {
                return charset::utf16be_to_utf8(p, n, reinterpret_cast<char *>(o), c, replace);
            });
            expect_same(got, ref_from_utf16be(in, cap, replace), in, cap);
        }
        Result want = ref_from_utf16be(in, SIZE_MAX, replace);
        auto cpp = text::from_ucs2(in, replace);
        ASSERT_EQ(static_cast<bool>(cpp), want.o.f == fault::none) << hex(in);
        if (cpp) {
            EXPECT_EQ(*cpp, std::string(want.out.begin(), want.out.end()));
        }
    }
}

Bytes utf8(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes repeat(const Bytes &unit, std::size_t times)
{
    Bytes out;
    for (std::size_t k = 0; k < times; ++k)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs of one-octet, two-octet and mixed characters, 0 to 33 of them, after
// 0 to 16 ASCII octets (every alignment to the blocks), then what stops the
// fast steps: nothing, a longer character, or a fault.
TEST(Utf16Blocks, Utf8RunsOfEveryLengthAndPlaceThenWhatStopsThem)
{
    const Bytes runs[] = {
        utf8("a"),        // ASCII
        utf8("ж"),        // D0 B6
        utf8("ж "),       // a word of one letter and a space
        utf8("aж"),       // alternating
        utf8("\xC2\x80"), // U+0080, the first two-octet character
        utf8("\xDF\xBF"), // U+07FF, the last
        utf8("ß\x7F"),    // a two-octet character and DEL
    };
    const Bytes stops[] = {
        {},
        utf8("€"),          // three octets: the scalar step's
        utf8("😀"),          // four octets
        {0xFF},             // never in UTF-8
        {0x80},             // a stray continuation
        {0xD0, 0x41},       // a lead without its continuation
        {0xD0},             // a lead at the very end
        {0xC0, 0x80},       // an overlong NUL
        {0xC1, 0xBF},       // an overlong DEL
        {0xE0, 0x80, 0x80}, // an overlong three-octet form
        {0xED, 0xA0, 0x80}, // a surrogate in UTF-8
        {0xD0, 0xB6, 0xB6}, // a continuation too many
    };
    // Each stop in turn, so that every one comes at many places; text
    // after it every other time, so that the steps resume behind it.
    std::size_t turn = 0;
    for (std::size_t lead_in = 0; lead_in <= 16; ++lead_in)
        for (const Bytes &unit : runs)
            for (std::size_t len = 0; len <= 33; ++len, ++turn) {
                const Bytes &stop = stops[turn % std::size(stops)];
                Bytes in = cat(cat(Bytes(lead_in, 'x'), repeat(unit, len)), stop);
                check_to_utf16be(turn % 2 ? cat(in, utf8("жж a ж")) : in);
                if (HasFailure())
                    return;
            }
}

// A text of words and spaces with one octet replaced at each position in
// turn: by an ASCII letter (cutting a two-octet character, or leaving a
// stray continuation), by a continuation, and by 0xFF.
TEST(Utf16Blocks, Utf8BadOctetAtEachPositionOfABlock)
{
    const Bytes base = utf8("Ваш код 482913. Он действует 10 минут, прошу!");
    for (std::size_t k = 0; k < base.size(); ++k)
        for (std::uint8_t b : {std::uint8_t{'A'}, std::uint8_t{0x80}, std::uint8_t{0xFF},
                               std::uint8_t{0xD0}}) {
            Bytes in = base;
            in[k] = b;
            check_to_utf16be(in);
        }
}

Bytes units(std::initializer_list<unsigned> us)
{
    Bytes out;
    for (unsigned u : us) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u));
    }
    return out;
}

// UTF-16BE runs of units below 0x0800 (one and two octets of UTF-8) of 0 to
// 33 units after 0 to 9 units, then what the block step leaves to the
// scalar one: a unit from 0x0800, a surrogate pair, lone surrogates, an odd
// last octet.
TEST(Utf16Blocks, Utf16RunsOfEveryLengthAndPlaceThenWhatStopsThem)
{
    const Bytes runs[] = {
        units({0x0061}),         units({0x0436}),         units({0x0436, 0x0020}),
        units({0x007F, 0x0080}), units({0x07FF}),         units({0x0000}),
    };
    const Bytes stops[] = {
        {},
        units({0x0800}),         // the first unit of three octets in UTF-8
        units({0x20AC}),         // €
        units({0xD83D, 0xDE00}), // a surrogate pair
        units({0xD83D, 0x0041}), // a high surrogate without its pair
        units({0xDE00}),         // a low surrogate alone
        units({0xD83D}),         // a high surrogate at the very end
        {0x00},                  // an odd last octet
        {0x04, 0x36, 0xD8},      // a unit and half of a surrogate
    };
    std::size_t turn = 0;
    for (std::size_t lead_in = 0; lead_in <= 9; ++lead_in)
        for (const Bytes &unit : runs)
            for (std::size_t len = 0; len <= 33; ++len, ++turn) {
                const Bytes &stop = stops[turn % std::size(stops)];
                Bytes in = cat(cat(repeat(units({0x0078}), lead_in), repeat(unit, len)), stop);
                check_from_utf16be(turn % 2 ? cat(in, units({0x0436, 0x0020, 0x0061, 0x0436}))
                                            : in);
                if (HasFailure())
                    return;
            }
}

// A surrogate (high or low) at each unit of a text, so at every edge of a
// block.
TEST(Utf16Blocks, Utf16SurrogateAtEachPosition)
{
    Bytes base;
    for (unsigned k = 0; k < 24; ++k)
        base = cat(base, units({k % 3 ? 0x0430 + k : 0x0020}));
    for (std::size_t k = 0; k + 1 < base.size(); k += 2)
        for (unsigned s : {0xD83Du, 0xDE00u}) {
            Bytes in = base;
            in[k] = static_cast<std::uint8_t>(s >> 8);
            in[k + 1] = static_cast<std::uint8_t>(s);
            check_from_utf16be(in);
            // And as a whole pair from there.
            if (k + 3 < in.size() && s == 0xD83D) {
                in[k + 2] = 0xDE;
                in[k + 3] = 0x00;
                check_from_utf16be(in);
            }
        }
}

} // namespace
