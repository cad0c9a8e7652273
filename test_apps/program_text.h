// What the programs (round-trip driver, pduview, the clients) print the same
// way: the separator line, the "Error in" line of a failed library call, and
// dump texts sized to what they show.
#ifndef TARVEX_APPS_PROGRAM_TEXT_H
#define TARVEX_APPS_PROGRAM_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The separator line, 59 hyphen-minus characters, printed with puts.
extern const char trace_separator[];

// Prints "Error in <call>():<tarvex_errno>:<sep><tarvex_strerror>" and a line
// end; the clients' decode message has no line break (`sep` ""). Returns -1.
int codec_failed(const char *call, const char *sep = "\n");

// The lines of `text` that begin with `prefix`, each with its line end,
// after the first `skip` of them; print_lines_from prints them.
std::string lines_from(const char *text, const char *prefix, size_t skip = 0);
void print_lines_from(const char *text, const char *prefix);

// A dump text that always holds the whole dump: the library's calls write
// into a fixed buffer and shorten or fail when it is too small, so the text
// is sized to what it shows before the call.
class dump_text {
public:
    // Hex dump of all `n` octets at `src`, never shortened. Returns the
    // result of tarvex_dumpBuf.
    int bytes(const uint8_t *src, int n);
    // Text of the record `rec`, of type `id` (tarvex_dumpPdu), or of its
    // own command_id when `id` is 0 (tarvex_dumpPdu2): tried in a buffer of
    // the programs' usual 2048 octets, then in one twice as large while it
    // does not fit, up to max_record_text. Returns the result of the last
    // call.
    int record(uint32_t id, void *rec);
    const char *c_str() const;

    // The room beyond which a record text is not tried: far more than the
    // text of a PDU of 64 KiB (the C records hold much less).
    static constexpr int max_record_text = 1 << 22;

private:
    std::vector<uint8_t> text_;
};

#endif
