// The reader's search for a C-Octet String without a copy, against a plain
// octet-by-octet search: PDUs of 40 to 140 octets (either side of the
// 64-octet window), texts starting at every offset, the NUL at every
// distance up to and past the field's width (and none left: a text at the
// PDU's end), and several texts in a row, so
// that a text in, across and past the window each show.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec_reader.h"

namespace unit {
namespace {

// Octets of the text at `from` before its NUL, within `width` and the PDU;
// no_nul when no NUL stands there.
size_t reference(const std::vector<uint8_t> &pdu, size_t from, size_t width)
{
    for (size_t i = from; i < pdu.size() && i - from < width; ++i)
        if (pdu[i] == 0)
            return i - from;
    return tarvex::Reader::no_nul;
}

TEST(ReaderCstr, FindsTheNulAsAnOctetByOctetSearch)
{
    for (size_t size : {40, 63, 64, 65, 100, 127, 128, 129, 140}) {
        for (size_t width : {1, 6, 17, 21, 65, 256}) {
            for (size_t from = 0; from <= size; ++from) {
                for (size_t nul = from; nul <= size; ++nul) {
                    std::vector<uint8_t> pdu(size, 'x');
                    if (nul < size)
                        pdu[nul] = 0;
                    tarvex::Reader r{pdu.data(), pdu.data(), pdu.data() + size};
                    // A first text so that the window is in place from an
                    // earlier offset, as in a body.
                    if (from > 0) {
                        pdu[from - 1] = 0;
                        ASSERT_EQ(r.find_cstr(size), reference(pdu, 0, size));
                        r.p = pdu.data() + from;
                    }
                    size_t want = reference(pdu, from, width);
                    ASSERT_EQ(r.find_cstr(width), want)
                        << "size " << size << " width " << width << " from " << from
                        << " nul " << nul;
                    ASSERT_EQ(r.p, pdu.data() + from +
                                       (want == tarvex::Reader::no_nul ? 0 : want + 1));
                }
            }
        }
    }
}

} // namespace
} // namespace unit
