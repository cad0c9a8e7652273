// libFuzzer target of pduview's input readers: any octets told as binary or
// text, and text read as hex in every form, within bounds. Then the same
// octets as a capture: the hex dump that the programs print must read back
// to them, whole, also with trailing blanks cut. Violations abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture_input.h"
#include "hex_text.h"
#include "input_text.h"
#include "tarvex_structs.h"

namespace {

[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "fuzz_hex_input: %s\n", what);
    std::abort();
}

std::string cut_trailing_blanks(const std::string &text)
{
    std::string out, line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
        line.clear();
    }
    return out + line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> in(data, data + size);
    std::string text, why;
    std::vector<std::uint8_t> octets;
    if (tell_input(in, text, why) == input_form::text && decode_hex_text(text, octets, why) &&
        octets.size() > max_input_octets)
        die("a text stood for more octets than an input may hold");

    if (size == 0 || size > 4096)
        return 0;
    std::vector<std::uint8_t> dump((size + 15) / 16 * 73 + 1);
    if (tarvex_dumpBuf(dump.data(), static_cast<int>(dump.size()), in.data(),
                       static_cast<int>(size)) != 0)
        die("tarvex_dumpBuf failed");
    std::string shown(reinterpret_cast<const char *>(dump.data()));
    for (const std::string &t : {shown, cut_trailing_blanks(shown)}) {
        if (!decode_hex_text(t, octets, why))
            die(("the dump did not read back: " + why).c_str());
        if (octets != in)
            die("the dump read back to other octets");
    }
    return 0;
}
