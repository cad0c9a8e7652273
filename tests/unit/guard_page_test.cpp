// Neither decoder reads past the PDU: every hand-worked vector, cut at every
// length, is decoded from bytes that end just before a page that may not be
// read, so that an over-read of one octet stops the test in any build, not
// only under AddressSanitizer (whose redzones TailCopy uses). In an ordinary
// buffer such a read goes unseen: the full pass that follows a refused quiet
// pass reports the right error all the same.
#include <gtest/gtest.h>

#include <signal.h>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <tarvex/tarvex.hpp>

#include "record_util.h"

namespace unit {
namespace {

// Two pages, the second made inaccessible; bytes are placed flush against it.
class GuardPage {
public:
    GuardPage()
        : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          base_(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0))
    {
        if (base_ == MAP_FAILED)
            base_ = nullptr;
        else if (mprotect(static_cast<uint8_t *>(base_) + page_, page_, PROT_NONE) != 0) {
            munmap(base_, 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardPage()
    {
        if (base_)
            munmap(base_, 2 * page_);
    }
    GuardPage(const GuardPage &) = delete;
    GuardPage &operator=(const GuardPage &) = delete;

    bool ready() const { return base_ != nullptr; }
    size_t room() const { return page_; }
    // A copy of the `n` octets at `p` ending at the inaccessible page.
    std::span<const uint8_t> place(const uint8_t *p, size_t n)
    {
        uint8_t *end = static_cast<uint8_t *>(base_) + page_;
        if (n)
            std::memcpy(end - n, p, n);
        return {end - n, n};
    }

private:
    size_t page_;
    void *base_;
};

// The case being decoded, named by the fault handler before the process
// stops: an over-read ends the test there, without gtest's trace.
char current_case[128];

void name_the_case(int sig)
{
    static const char head[] = "read past the input while decoding ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, current_case, strnlen(current_case, sizeof current_case));
    (void)!write(2, "\n", 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Installs the handler for the life of one test.
class NamedFault {
public:
    NamedFault() { old_ = signal(SIGSEGV, name_the_case); }
    ~NamedFault() { signal(SIGSEGV, old_); }
    NamedFault(const NamedFault &) = delete;
    NamedFault &operator=(const NamedFault &) = delete;

private:
    void (*old_)(int);
};

std::vector<std::pair<std::string, Bytes>> all_vectors()
{
    auto v = testutil::read_vectors(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    auto more = testutil::read_vectors(TARVEX_VECTORS_DIR "/cpp_pdus.txt");
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Both decoders over one placed input; only a read past it can fail here
// (as a fault of the process), the outcomes are compared elsewhere.
void decode_both(std::span<const uint8_t> in)
{
    auto v = tarvex::decode(in);
    if (in.size() >= 8) {
        const uint8_t *id = in.data() + 4;
        (void)tarvex::decode(in, tarvex::command_id{uint32_t{id[0]} << 24 | uint32_t{id[1]} << 16 |
                                                    uint32_t{id[2]} << 8 | id[3]});
    }
    Rec r;
    (void)tarvex_unpack2(r.ptr(), in.data(), static_cast<int>(in.size()));
    // A view that decoded is read whole, its lists included.
    if (v)
        (void)tarvex::to_json(*v);
}

TEST(GuardPage, VectorsCutAtEveryLengthAreReadWithinTheirOctets)
{
    GuardPage g;
    ASSERT_TRUE(g.ready()) << "mmap or mprotect failed";
    NamedFault named;
    auto vectors = all_vectors();
    ASSERT_FALSE(vectors.empty());
    for (const auto &[name, whole] : vectors) {
        ASSERT_LE(whole.size(), g.room()) << name;
        for (size_t n = 0; n <= whole.size(); ++n) {
            std::string what = name + " cut to " + std::to_string(n) + " octets";
            SCOPED_TRACE(what);
            std::snprintf(current_case, sizeof current_case, "%s", what.c_str());
            Bytes b(whole.begin(), whole.begin() + static_cast<long>(n));
            // command_length as it was (a framing error) and saying the cut
            // (the body decoder meets the end in every field).
            decode_both(g.place(b.data(), b.size()));
            if (n >= 4) {
                fix_length(b);
                std::snprintf(current_case, sizeof current_case, "%s, command_length %zu",
                              what.c_str(), n);
                decode_both(g.place(b.data(), b.size()));
            }
        }
    }
}

} // namespace
} // namespace unit
