/* pduview: shows what captured SMPP v3.4 PDUs hold. Reads the file named by
 * -f, or standard input, as binary PDUs or as hex text of many forms; frames
 * them by command_length, and for each PDU takes the command_id from octets
 * 4 to 7, prints the bytes as a hex dump, decodes them into the record of
 * that type and prints the record (or, with --json, one JSON object a PDU).
 * Returns 0 when all of that worked, else -1. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <string>
#include <vector>

#include "capture_input.h"
#include "hex_text.h"
#include "input_text.h"
#include "path_option.h"
#include "pdu_json.h"
#include "program_text.h"
#include "record_fields.h"
#include "tarvex/frame.hpp"
#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "wire_be32.h"

namespace {

const char help[] = " -f file [-h]\n"
                    "    -f /path/to/file: the capture, binary or hex text; \"-\": standard input.\n"
                    "    -h : Help, show this message.\n";
const char long_help[] =
    " [-f file|-] [--json] [-h|--help]\n"
    "    -f /path/to/file: the capture: one or more PDUs, binary, or as hex text\n"
    "       (plain hex, the hex dump that the programs print, that of xxd,\n"
    "       hexdump, od, tshark -x or tcpdump -X, a C array or \\x escapes);\n"
    "       \"-\", or no -f when standard input is not a terminal, reads\n"
    "       standard input.\n"
    "    --json: one JSON object a PDU instead of the text.\n"
    "    -h : Help, show this message.\n"
    "    --help: this text.\n";

bool json = false;
int ret;

/* A line that the input as a whole cannot be shown for: a line of text, or
 * with --json an object {"error":"text"}. */
int refuse(const std::string &text)
{
    if (json)
        print_json_error(text);
    else
        printf("%s\n", text.c_str());
    return -1;
}

/* Hex dump of the `len` octets of the PDU, between separator lines. */
int dump_octets(dump_text &text, const uint8_t *pdu, int len)
{
    ret = text.bytes(pdu, len);
    if (ret != 0)
        return codec_failed("tarvex_dumpBuf");
    printf("parse tarvex_dumpBuf()\n%s\n", tarvex_strerror);
    puts(trace_separator);
    printf("%s", text.c_str());
    puts(trace_separator);
    return 0;
}

/* Hex dump of the `len` octets of the PDU, then decode into `dst` (the
 * zeroed record of type `id`) and print the record. */
int work(uint32_t id, void *dst, const uint8_t *pdu, int len)
{
    dump_text text;
    if (dump_octets(text, pdu, len) != 0)
        return -1;

    ret = tarvex_unpack(id, dst, pdu, len);
    if (ret != 0)
        return codec_failed("tarvex_unpack");
    printf("parse tarvex_unpack()\n%s\n", tarvex_strerror);

    ret = text.record(id, dst);
    if (ret != 0)
        return codec_failed("tarvex_dumpPdu");
    printf("parse tarvex_dumpPdu()\n%s\n", tarvex_strerror);
    puts(trace_separator);
    printf("%s\n", text.c_str());
    puts(trace_separator);
    return 0;
}

/* Shows one PDU of `len` octets, the `number`th of the input, at `offset`. */
int show_pdu(const uint8_t *pdu, int len, int number, size_t offset)
{
    if (json)
        return print_pdu_json(pdu, len, number, offset);

    // The command_id travels big-endian in octets 4 to 7 of the header; the
    // octets of a capture shorter than that count as zero.
    uint8_t head[8] = {0};
    memcpy(head, pdu, len < 8 ? static_cast<size_t>(len) : sizeof head);
    uint32_t cmd_id = load_be32(head + 4);

    // Any PDU of the library decodes into a zeroed record, which has room
    // for any type; then the lists that decoding created are freed, also
    // after a failure.
    // An unknown command_id shows its octets all the same.
    if (!is_smpp_pdu(cmd_id)) {
        dump_text text;
        if (dump_octets(text, pdu, len) != 0)
            return -1;
        printf("Invalid SMPP PDU [%08X].\n", cmd_id);
        return -1;
    }
    tarvex_any_record record;
    memset(&record, 0, sizeof record);
    int rc = work(cmd_id, &record, pdu, len);
    tarvex_destroy_lists(cmd_id, &record);
    return rc;
}

/* The input holds one capture, shown as it is, when it is not a stream of
 * PDUs: that is, unless its first PDU is whole and more octets follow. Each
 * PDU of a stream is shown under a line that says where it begins; a PDU
 * cut off at the end, or a command_length that cannot be, ends the stream
 * with a line that says so. */
int show_input(const char *name, const std::vector<uint8_t> &in)
{
    const uint8_t *data = in.data();
    size_t size = in.size();
    std::span<const uint8_t> all(data, size);
    tarvex::frame_result first = tarvex::frame(all);
    if (first.status != tarvex::frame_status::complete || first.length == size) {
        if (size > tarvex::default_max_pdu)
            return refuse(std::string("Capture ") + name + " is larger than " +
                          std::to_string(tarvex::default_max_pdu) + " bytes.");
        return show_pdu(data, static_cast<int>(size), 1, 0);
    }

    int failed = 0;
    int number = 1;
    for (size_t at = 0; at < size; ++number) {
        size_t left = size - at;
        tarvex::frame_result f = tarvex::frame(all.subspan(at));
        if (f.status == tarvex::frame_status::incomplete && f.command_length == 0) {
            print_frame_note(json, number, at,
                             "only " + std::to_string(left) +
                                 " octets, too few for a command_length: the PDU is cut off");
            return -1;
        }
        if (f.status == tarvex::frame_status::incomplete) {
            print_frame_note(json, number, at,
                             std::to_string(left) + " of " + std::to_string(f.command_length) +
                                 " octets, " + std::to_string(f.missing) +
                                 " missing: the PDU is cut off");
            return -1;
        }
        if (f.status == tarvex::frame_status::unframable) {
            print_frame_note(json, number, at,
                             "command_length " + std::to_string(f.command_length) +
                                 " cannot be: " + std::string(f.reason) + "; the " +
                                 std::to_string(left) + " octets from here are not shown");
            return -1;
        }
        if (!json)
            printf("=== PDU %d at octet %zu, %zu octets\n", number, at, f.length);
        if (show_pdu(data + at, static_cast<int>(f.length), number, at) != 0)
            failed = -1;
        at += f.length;
    }
    return failed;
}

/* Whether standard input is a pipe, a file or a socket: empty, it was given
 * empty; anything else (/dev/null of a job without input) gave nothing. */
bool stdin_given()
{
    struct stat st;
    return fstat(STDIN_FILENO, &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode));
}

} // namespace

int main(int argc, char **argv)
{
    const char *prog = argc > 0 ? argv[0] : "";
    const char *file_pdu = nullptr;
    const flag_option flags[] = {{"json", &json}, {nullptr, nullptr}};
    int rc = read_path_option(argc, argv, "f:h", 'f', help, &file_pdu, long_help, flags);
    if (rc != 0)
        return rc > 0 ? 0 : -1;

    // Standard input with "-f -", or without -f when it is not a terminal
    // (a pipe or a redirection); with nothing on it, -f was forgotten.
    bool implicit = file_pdu == nullptr && !isatty(STDIN_FILENO);
    bool from_stdin = implicit || (file_pdu && strcmp(file_pdu, "-") == 0);
    if (!from_stdin && (!file_pdu || file_pdu[0] == '\0'))
        return missing_path(prog, help);
    const char *name = from_stdin ? "standard input" : file_pdu;

    std::vector<uint8_t> input;
    std::string error;
    if (read_input(from_stdin ? nullptr : file_pdu, name, input, error) != 0)
        return refuse(error);
    if (input.empty()) {
        if (implicit && !stdin_given())
            return missing_path(prog, help);
        return refuse(std::string("Capture ") + name + " is empty.");
    }
    std::string text;
    switch (tell_input(input, text, error)) {
    case input_form::binary:
        break;
    case input_form::refused:
        return refuse(std::string("Error in hex text of ") + name + ": " + error);
    case input_form::text: {
        std::vector<uint8_t> octets;
        std::vector<std::string> notes;
        if (!decode_hex_text(text, octets, error, &notes))
            return refuse(std::string("Error in hex text of ") + name + ": " + error);
        // What was passed over is said, in the text; JSON holds PDUs only.
        for (const std::string &note : notes)
            if (!json)
                printf("%s\n", note.c_str());
        if (octets.empty())
            return refuse(std::string("Hex text ") + name + " holds no octets.");
        input.swap(octets);
        break;
    }
    }
    return show_input(name, input);
}
