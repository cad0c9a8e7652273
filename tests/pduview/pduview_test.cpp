// pduview run on hand-made captures and on the committed samples, as binary
// files, as hex text and on standard input: its exit status, its own texts
// byte for byte, and the parts that come from the library (hex dump, record
// dump, error texts) by their frame and key lines.
// Under the sanitizer build the program itself runs with ASan, UBSan and
// the leak check, so a fault or a leak shows as a wrong status or stderr.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "long_path.h"
#include "temp_dir.h"
#include "pdu_bytes.h"
#include "run.h"
#include "tarvex_structs.h"
#include "vectors.h"

namespace {

using namespace pdubytes;

const std::string prog = PDUVIEW_PATH;
const std::string sep = std::string(59, '-') + "\n";
const std::string usage = "usage: " + prog +
                          "  -f file [-h]\n"
                          "    -f /path/to/file: the capture, binary or hex text; \"-\": standard input.\n"
                          "    -h : Help, show this message.\n"
                          "\n";
const std::string long_usage =
    "usage: " + prog +
    "  [-f file|-] [--json] [-h|--help]\n"
    "    -f /path/to/file: the capture: one or more PDUs, binary, or as hex text\n"
    "       (plain hex, the hex dump that the programs print, that of xxd,\n"
    "       hexdump, od, tshark -x or tcpdump -X, a C array or \\x escapes);\n"
    "       \"-\", or no -f when standard input is not a terminal, reads\n"
    "       standard input.\n"
    "    --json: one JSON object a PDU instead of the text.\n"
    "    -h : Help, show this message.\n"
    "    --help: this text.\n"
    "\n";

std::string sample_path(const std::string &name)
{
    return std::string(SAMPLES_DIR) + "/" + name + ".bin";
}

void write_file(const std::string &path, const Bytes &b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(f.good()) << path;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

enum class Expect {
    text,         // standard output is exactly `text`
    decoded,      // hex dump, decode and record dump, status 0
    unpack_error, // hex dump, then the decoder's failure
    dump_error,   // hex dump, decode, then the record dump's failure
    unknown_id,   // hex dump, then exactly `text`
};

struct Case {
    std::string name{};
    Bytes capture{};                 // the capture file's bytes
    std::vector<std::string> args{}; // "{path}", "{dir}" are replaced
    int status = 255;              // exit status; -1 from main is 255
    Expect expect = Expect::text;
    std::string text{};              // Expect::text; "{path}", "{cut}", "{dir}" replaced
    std::vector<std::string> keys{}; // substrings of the record text or error text
    int err = 0;                   // error cases: the tarvex_errno printed
    std::string hex{};               // if set: the exact hex dump
    bool getopt_diag = false;      // getopt's own diagnostic on stderr
    bool write = true;             // whether the capture file exists
    std::string sample{};            // if set: run on this committed sample
    size_t path_length = 0;        // if set: the capture at a path this long, and
                                   // another PDU at its first 255 characters
    Bytes shows{};                   // the PDU shown, when the capture is hex text
    std::optional<std::string> input{}; // standard input's bytes, else /dev/null
    bool terminal = false;         // standard input on a terminal
};

// gtest prints a case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

bool starts_with(const std::string &s, const std::string &p) { return s.compare(0, p.size(), p) == 0; }
bool ends_with(const std::string &s, const std::string &p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

using testutil::TempDir;

// ---- Fixtures, each built by hand from the SMPP v3.4 wire layout ----

std::string text_of(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "Statement line. ";
    return s.substr(0, n);
}

// data_sm from ACMEBANK to 447700900789 with the given TLVs (46 octets
// before them).
Bytes data_sm(const Bytes &tlvs)
{
    return pdu(DATA_SM, cstr("") + Bytes{5, 0} + cstr("ACMEBANK") + Bytes{1, 1} +
                            cstr("447700900789") + Bytes{0, 1, 0} + tlvs);
}

// A data_sm of exactly `size` octets (1054 and more): a message_payload of
// 1000 octets and vendor TLVs (tags 0x1400 and on) of at most the 1024
// octets that a record holds, which fill the rest.
Bytes data_sm_of(size_t size)
{
    Bytes tlvs = tlv(0x0424, octets(text_of(1000)));
    size_t rest = size - 46 - tlvs.size();
    for (uint16_t tag = 0x1400; rest > 0; ++tag) {
        size_t value = rest - 4 < 1000 ? rest - 4 : 1000;
        if (rest - 4 - value > 0 && rest - 4 - value < 4)
            value -= 4; // leave room for a whole TLV header after it
        tlvs = tlvs + tlv(tag, Bytes(value, 0xA5));
        rest -= 4 + value;
    }
    return data_sm(tlvs);
}

// submit_multi to `n` SME addresses 447700900110 and on, with the short
// message `message` (43 + 16 n octets and the message).
Bytes submit_multi_to(int n, const std::string &message = "Hi")
{
    Bytes dests;
    for (int i = 0; i < n; ++i)
        dests = dests + Bytes{1, 1, 1} + cstr("4477009001" + std::to_string(10 + i));
    return pdu(SUBMIT_MULTI, cstr("") + Bytes{1, 1} + cstr("447700900001") +
                                 Bytes{static_cast<uint8_t>(n)} + dests + Bytes{0, 0, 0} + cstr("") +
                                 cstr("") + Bytes{0, 0, 0, 0} +
                                 Bytes{static_cast<uint8_t>(message.size())} + octets(message));
}

const Bytes enquire_link = pdu(ENQUIRE_LINK, {});
const Bytes unbind = pdu(UNBIND, {});

// submit_sm of exactly 2048 octets: 37 octets of mandatory fields with
// source_addr "447" and destination_addr "44", then 402 vendor TLVs of one
// octet each (tags 0x1400 to 0x1591, 5 octets a TLV).
Bytes submit_sm_402_tlvs()
{
    Bytes tlvs;
    for (int i = 0; i < 402; ++i)
        tlvs = tlvs + tlv(static_cast<uint16_t>(0x1400 + i), {static_cast<uint8_t>(i)});
    return pdu(SUBMIT_SM, cstr("") + Bytes{0, 0} + cstr("447") + Bytes{0, 0} + cstr("44") +
                              Bytes{0, 0, 0} + cstr("") + cstr("") + Bytes{0, 0, 0, 0} + Bytes{0} +
                              tlvs);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The PDU as hex text: two upper-case digits an octet, `between` each two.
std::string hex_text(const Bytes &b, const std::string &between, const std::string &before = "")
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i)
        s += (i ? between : "") + before + digits[b[i] >> 4] + digits[b[i] & 15];
    return s;
}

// ---- The cases ----

// What each sample must decode to, besides its PDU name.
const std::map<std::string, std::vector<std::string>> sample_keys = {
    {"bind_transmitter", {"\"smppclient1\"", "\"secret08\"", "\"VMS\""}},
    {"bind_transmitter_resp", {"ESME_RINVPASWD"}},
    {"bind_receiver", {"\"mobileapp\"", "\"rx2pass\"", "\"^4477009\""}},
    {"bind_receiver_resp", {"\"SMSC01\"", "sc_interface_version"}},
    {"bind_transceiver", {"\"acme_trx\"", "\"Tr4nsc3v\"", "\"SMPP\""}},
    {"bind_transceiver_resp", {"\"TelcoSMSC\"", "sc_interface_version"}},
    {"outbind", {"\"TelcoSMSC\"", "\"ob7pass\""}},
    {"unbind", {}},
    {"unbind_resp", {}},
    {"generic_nack", {"ESME_RINVCMDID"}},
    {"submit_sm",
     {"\"ACMEBANK\"", "\"447700900123\"", "\"000001000000000R\"",
      "\"Your code is 482913. It expires in 10 minutes.\"", "user_message_reference",
      "language_indicator"}},
    {"submit_sm_resp", {"\"5f3a9c01e7b24d6e\""}},
    {"submit_multi",
     {"\"447700900123\"", "\"447700900456\"", "\"sales_team\"",
      "\"Meeting moved to 15:00 in room 4B.\"", "user_message_reference"}},
    {"submit_multi_resp", {"\"mm-20240611-0001\"", "\"447700900456\"", "ESME_RINVDSTADR"}},
    {"deliver_sm",
     {"\"447700900123\"", "\"ACMEBANK\"", "\"id:5f3a9c01e7b24d6e sub:001 dlvrd:001 submit date:",
      "receipted_message_id", "message_state"}},
    {"deliver_sm_resp", {"message_id"}},
    {"data_sm", {"\"ACMEBANK\"", "message_payload", "\"Your statement for June is ready in the app.\""}},
    {"data_sm_resp", {"\"ds-77d1e0\""}},
    {"query_sm", {"\"5f3a9c01e7b24d6e\"", "\"ACMEBANK\""}},
    {"query_sm_resp", {"\"5f3a9c01e7b24d6e\"", "\"240611143300000+\"", "DELIVERED"}},
    {"cancel_sm", {"\"5f3a9c01e7b24d70\"", "\"ACMEBANK\"", "\"447700900123\""}},
    {"cancel_sm_resp", {}},
    {"replace_sm",
     {"\"5f3a9c01e7b24d70\"", "\"000000020000000R\"",
      "\"Your code is 739105. It expires in 10 minutes.\""}},
    {"replace_sm_resp", {}},
    {"enquire_link", {}},
    {"enquire_link_resp", {}},
    {"alert_notification", {"\"447700900123\"", "\"ACMEBANK\"", "ms_availability_status"}},
};

// One case per PDU of the library, run on its committed sample.
void add_samples(std::vector<Case> &v)
{
#define TVX_PDU(pdu, constant, id)                                                                     \
    {                                                                                              \
        auto keys = sample_keys.count(#pdu) ? sample_keys.at(#pdu) : std::vector<std::string>{};   \
        keys.push_back(" " #pdu "\n"); /* the name of its command_id */                            \
        v.push_back({.name = "sample_" #pdu, .args = {"-f", "{path}"}, .status = 0,                \
                     .expect = Expect::decoded, .keys = keys, .sample = #pdu});                    \
    }
#include "def_frame/pdus.def"
}

std::vector<Case> cases()
{
    Bytes submit_sm = read_file(sample_path("submit_sm"));
    std::vector<Case> v = {
        {.name = "no_arguments", .text = "Error in parameters\n" + usage, .write = false},
        {.name = "help_alone", .args = {"-h"}, .text = usage, .write = false},
        // The file does not exist: the usage alone shows that it was not opened.
        {.name = "help_after_file", .args = {"-f", "{path}", "-h"}, .text = usage, .write = false},
        {.name = "unknown_option",
         .args = {"-x"},
         .text = "Error: unrecognized option\n" + usage,
         .getopt_diag = true,
         .write = false},
        {.name = "file_option_without_value",
         .args = {"-f"},
         .text = "Error: unrecognized option\n" + usage,
         .getopt_diag = true,
         .write = false},
        {.name = "long_help",
         .args = {"--help"},
         .status = 0,
         .text = long_usage,
         .write = false},
        {.name = "missing_file",
         .args = {"-f", "{path}"},
         .text = "Can't open file {path}: No such file or directory\n",
         .write = false},
        {.name = "directory",
         .args = {"-f", "{dir}"},
         .text = "Can't read file {dir}: Is a directory\n",
         .write = false},
        {.name = "empty_capture", .args = {"-f", "{path}"}, .text = "Capture {path} is empty.\n"},
        // Octets 6 and 7 are missing: the identifier's low-order octets are 0.
        // An unknown identifier shows the octets all the same.
        {.name = "six_octets",
         .capture = {0x00, 0x00, 0x00, 0x10, 0x12, 0x34},
         .args = {"-f", "{path}"},
         .expect = Expect::unknown_id,
         .text = "Invalid SMPP PDU [12340000].\n"},
        // 80 00 00 and a missing 00 name generic_nack, which the decoder
        // refuses as shorter than a header.
        {.name = "seven_octets",
         .capture = {0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x00},
         .args = {"-f", "{path}"},
         .expect = Expect::unpack_error,
         .keys = {"7 octets"},
         .err = TARVEX_ELENGTH},
        {.name = "identifier_00000112",
         .capture = pdu(0x00000112, {}),
         .args = {"-f", "{path}"},
         .expect = Expect::unknown_id,
         .text = "Invalid SMPP PDU [00000112].\n",
         .hex = "   00 00 00 10 00 00 01 12   00 00 00 00 00 00 00 01   ........ ........\n"},
        {.name = "enquire_link",
         .capture = enquire_link,
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .hex = "   00 00 00 10 00 00 00 15   00 00 00 00 00 00 00 01   ........ ........\n"},
        // command_length agrees with the file, but the password has no NUL
        // before the end.
        {.name = "truncated_body",
         .capture = pdu(BIND_TRANSMITTER, cstr("smppclient1") + octets("secr")),
         .args = {"-f", "{path}"},
         .expect = Expect::unpack_error,
         .keys = {"bind_transmitter.password"},
         .err = TARVEX_ETRUNC},
        // A capture cut off after 100 of its 126 octets.
        {.name = "length_disagrees_with_size",
         .capture = Bytes(submit_sm.begin(), submit_sm.begin() + 100),
         .args = {"-f", "{path}"},
         .expect = Expect::unpack_error,
         .keys = {"command_length 126"},
         .err = TARVEX_ELENGTH},
        // The second TLV, user_message_reference, announces 3 octets of
        // which 2 are there; the first one's node is already allocated when
        // decoding stops.
        {.name = "malformed_tlv",
         .capture = pdu(BIND_TRANSCEIVER_RESP, cstr("TelcoSMSC") + tlv(0x0210, {0x34}) +
                                                   Bytes{0x02, 0x04, 0x00, 0x03, 0x00, 0x01}),
         .args = {"-f", "{path}"},
         .expect = Expect::unpack_error,
         .keys = {"tlv[1]"},
         .err = TARVEX_ETRUNC},
        {.name = "over_448_octets",
         .capture = data_sm(tlv(0x0424, octets(text_of(604)))),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"\"ACMEBANK\"", "message_payload"}},
        {.name = "exactly_2048_octets",
         .capture = data_sm_of(2048),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"message_payload", "vendor-specific"}},
        // Past the programs' old buffer of 2048 octets, up to the framer's
        // maximum of 64 KiB, a PDU shows whole.
        {.name = "over_2048_octets",
         .capture = data_sm_of(2049),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"message_payload", "vendor-specific"}},
        {.name = "exactly_65536_octets",
         .capture = data_sm_of(65536),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"message_payload", "vendor-specific"}},
        {.name = "over_65536_octets",
         .capture = data_sm_of(65537),
         .args = {"-f", "{path}"},
         .text = "Capture {path} is larger than 65536 bytes.\n"},
        // The path is used as given: an unbind waits at its first 255
        // characters, where a path cut to 255 would lead.
        {.name = "path_of_255",
         .capture = enquire_link,
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .path_length = 255},
        {.name = "path_of_256",
         .capture = enquire_link,
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .path_length = 256},
        // Longer than the system takes: refused with its reason, named whole.
        {.name = "path_of_4097",
         .args = {"-f", "{path}"},
         .text = "Can't open file {path}: File name too long\n",
         .write = false,
         .path_length = 4097},
        // The last -f counts; a word that is not an option is ignored.
        {.name = "last_file_counts",
         .capture = enquire_link,
         .args = {"-f", "{dir}/missing.bin", "extra", "-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"}},
        // Valid PDUs whose record texts are longer than 2048 octets: each
        // is shown whole, its last list entry included.
        {.name = "submit_multi_8_destinations_191_octets",
         .capture = submit_multi_to(8, "Meeting at 15:00, 4B"),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"\"447700900117\"", "\"Meeting at 15:00, 4B\" (20 octets)"}},
        {.name = "submit_multi_25_destinations",
         .capture = submit_multi_to(25),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"\"447700900134\""}},
        {.name = "submit_sm_402_tlvs_2048_octets",
         .capture = submit_sm_402_tlvs(),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {"tlv[0] ", "tag 0x1400 (5120)",
                  "tlv[401]                tag 0x1591 (5521) vendor-specific, length 0x0001 (1), "
                  "value 91"}},

        // Hex text, told from a binary capture by itself, in the forms that
        // logs and tickets show.
        {.name = "hex_one_run",
         .capture = text(hex_text(submit_sm, "")),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = sample_keys.at("submit_sm"),
         .shows = submit_sm},
        {.name = "hex_lower_case_spaced_lines",
         .capture = text(lower(hex_text(submit_sm, " ")) + "\n"),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = sample_keys.at("submit_sm"),
         .shows = submit_sm},
        {.name = "hex_colons",
         .capture = text(hex_text(submit_sm, ":")),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = sample_keys.at("submit_sm"),
         .shows = submit_sm},
        {.name = "hex_0x_and_commas_on_crlf_lines",
         .capture = text(replace_all(hex_text(submit_sm, ", ", "0x"), "0x7E, ", "0x7E,\r\n")),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = sample_keys.at("submit_sm"),
         .shows = submit_sm},
        {.name = "hex_0x_groups",
         .capture = text("0x0000001000000015 0x00000000 0x00000001\n"),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .shows = enquire_link},
        // A dump line as the programs print it, among lines of a trace that
        // are passed over.
        {.name = "hex_dump_line_in_a_trace",
         .capture = text(std::string(59, '-') + "\nRECEIVE BUFFER \n"
                         "   00 00 00 10 00 00 00 15   00 00 00 00 00 00 00 01   ........ ........\n"
                         "\nRECEIVE PDU \ncommand_length          0x00000010 (16)\n"),
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .shows = enquire_link},
        {.name = "hex_bad_digit",
         .capture = text("00 00 00 1g 00 00 00 15"),
         .args = {"-f", "{path}"},
         .text = "Error in hex text of {path}: line 1, column 11: 'g' is not a hex digit\n"},
        {.name = "hex_odd_group",
         .capture = text("00000010\n00 00 0 15\n"),
         .args = {"-f", "{path}"},
         .text = "Error in hex text of {path}: line 2, column 7: \"0\" has an odd number of hex "
                 "digits\n"},
        {.name = "hex_0x_alone",
         .capture = text("0x 00"),
         .args = {"-f", "{path}"},
         .text = "Error in hex text of {path}: line 1, column 1: \"0x\" has no hex digits\n"},
        {.name = "hex_separators_only",
         .capture = text(" : ,\n\t\n"),
         .args = {"-f", "{path}"},
         .text = "Hex text {path} holds no octets.\n"},
        // The octets that a shortened dump left out cannot be made up.
        {.name = "hex_dump_shortened",
         .capture = text("   00 00 02 80 00 00 01 03   00 00 00 00 00 00 00 01   ........ ........\n"
                         "   ... 624 bytes not shown\n"),
         .args = {"-f", "{path}"},
         .text = "Error in hex text of {path}: line 2, column 4: the hex dump was shortened here "
                 "(624 bytes not shown), its octets cannot be read back\n"},

        // --json: one object a PDU, each written here by hand from the
        // bytes: "pdu", the header and body fields by name in wire order,
        // integers as numbers, texts as strings (escaped), octets as hex,
        // lists as arrays, "tlv" last in every PDU.
        {.name = "json_enquire_link",
         .capture = enquire_link,
         .args = {"--json", "-f", "{path}"},
         .status = 0,
         .text = R"({"pdu":"enquire_link","command_length":16,"command_id":21,)"
                 R"("command_status":0,"sequence_number":1,"tlv":[]})" "\n"},
        // system_id TelcoSMSC, sc_interface_version 0x34: 16 + 10 + 5 octets.
        {.name = "json_bind_transceiver_resp",
         .capture = pdu(BIND_TRANSCEIVER_RESP, cstr("TelcoSMSC") + tlv(0x0210, {0x34})),
         .args = {"--json", "-f", "{path}"},
         .status = 0,
         .text = R"({"pdu":"bind_transceiver_resp","command_length":31,)"
                 R"("command_id":2147483657,"command_status":0,"sequence_number":1,)"
                 R"("system_id":"TelcoSMSC","tlv":[{"tag":528,"name":"sc_interface_version",)"
                 R"("length":1,"value":52}]})" "\n"},
        // A quote and a backslash escaped, octet 0xE9 as \u00e9.
        {.name = "json_bind_transmitter_escapes",
         .capture = pdu(BIND_TRANSMITTER, cstr("a\"b\\") + cstr("p\xE9") + cstr("") +
                                             Bytes{0x34, 0, 0} + cstr("")),
         .args = {"--json", "-f", "{path}"},
         .status = 0,
         .text = R"({"pdu":"bind_transmitter","command_length":29,"command_id":2,)"
                 R"("command_status":0,"sequence_number":1,"system_id":"a\"b\\",)"
                 R"("password":"p\u00e9","system_type":"","interface_version":52,"addr_ton":0,)"
                 R"("addr_npi":0,"address_range":"","tlv":[]})" "\n"},
        // Two SME destinations; short_message "Hi" as hex: 43 + 32 + 2 octets.
        {.name = "json_submit_multi",
         .capture = submit_multi_to(2),
         .args = {"--json", "-f", "{path}"},
         .status = 0,
         .text = R"({"pdu":"submit_multi","command_length":77,"command_id":33,)"
                 R"("command_status":0,"sequence_number":1,"service_type":"",)"
                 R"("source_addr_ton":1,"source_addr_npi":1,"source_addr":"447700900001",)"
                 R"("number_of_dests":2,"dest_addr_def":[{"dest_flag":1,"dest_addr_ton":1,)"
                 R"("dest_addr_npi":1,"destination_addr":"447700900110"},{"dest_flag":1,)"
                 R"("dest_addr_ton":1,"dest_addr_npi":1,"destination_addr":"447700900111"}],)"
                 R"("esm_class":0,"protocol_id":0,"priority_flag":0,)"
                 R"("schedule_delivery_time":"","validity_period":"","registered_delivery":0,)"
                 R"("replace_if_present_flag":0,"data_coding":0,"sm_default_msg_id":0,)"
                 R"("sm_length":2,"short_message":"4869","short_message_text":"Hi",)"
                 R"("tlv":[]})" "\n"},
        // The TLVs that the C record of a data_sm_resp has no list for: an
        // integer, an octet string and a C-Octet String (16 + 5 + 5 + 7 + 13).
        {.name = "json_data_sm_resp_failure",
         .capture = pdu(DATA_SM_RESP, cstr("ds-1") + tlv(0x0425, {0x01}) +
                                          tlv(0x0423, {0x03, 0x00, 0x2A}) +
                                          tlv(0x001D, cstr("No route"))),
         .args = {"--json", "-f", "{path}"},
         .status = 0,
         .text = R"({"pdu":"data_sm_resp","command_length":46,"command_id":2147483907,)"
                 R"("command_status":0,"sequence_number":1,"message_id":"ds-1","tlv":[)"
                 R"({"tag":1061,"name":"delivery_failure_reason","length":1,"value":1},)"
                 R"({"tag":1059,"name":"network_error_code","length":3,"value":"03002A"},)"
                 R"({"tag":29,"name":"additional_status_info_text","length":9,)"
                 R"("value":"No route"}]})" "\n"},
        // A PDU that does not decode: where it is, the decoder's error and
        // its number, and the octets.
        {.name = "json_cut_capture",
         .capture = Bytes(submit_sm.begin(), submit_sm.begin() + 100),
         .args = {"--json", "-f", "{path}"},
         .text = R"({"number":1,"offset":0,"error":"tarvex::decode: submit_sm: command_length 126 )"
                 R"(at octet 0 differs from the octets given","code":5,"hex":")" +
                 hex_text(Bytes(submit_sm.begin(), submit_sm.begin() + 100), "") + "\"}\n"},
        // A stream: one object a PDU, and one for the PDU cut off at its end.
        {.name = "json_stream_cut",
         .capture = enquire_link + pdu(BIND_TRANSCEIVER_RESP, cstr("TelcoSMSC")) +
                    Bytes{0x00, 0x00, 0x00, 0x10, 0x00},
         .args = {"--json", "-f", "{path}"},
         .text = R"({"pdu":"enquire_link","command_length":16,"command_id":21,)"
                 R"("command_status":0,"sequence_number":1,"tlv":[]})" "\n"
                 R"({"pdu":"bind_transceiver_resp","command_length":26,)"
                 R"("command_id":2147483657,"command_status":0,"sequence_number":1,)"
                 R"("system_id":"TelcoSMSC","tlv":[]})" "\n"
                 R"({"number":3,"offset":42,"error":"5 of 16 octets, 11 missing: the PDU is )"
                 R"(cut off"})" "\n"},
        // Every error is one object; a PDU's carries its number and offset.
        {.name = "json_missing_file",
         .args = {"--json", "-f", "{path}"},
         .text = R"({"error":"Can't open file {path}: No such file or directory"})" "\n",
         .write = false},
        {.name = "json_bad_hex",
         .capture = text("00 00 00 1g 00 00 00 15"),
         .args = {"--json", "-f", "{path}"},
         .text = R"({"error":"Error in hex text of {path}: line 1, column 11: 'g' is not a hex )"
                 R"(digit"})" "\n"},
        {.name = "json_stream_unknown_command_id",
         .capture = enquire_link + pdu(0x00000112, {}, 0, 2),
         .args = {"--json", "-f", "{path}"},
         .text = R"({"pdu":"enquire_link","command_length":16,"command_id":21,)"
                 R"("command_status":0,"sequence_number":1,"tlv":[]})" "\n"
                 R"({"number":2,"offset":16,"error":"tarvex::decode: command_id 0x00000112 at )"
                 R"(octet 4 is not an SMPP v3.4 PDU","code":3,)"
                 R"("hex":"00000010000001120000000000000002"})" "\n"},
        {.name = "json_over_65536_octets",
         .capture = data_sm_of(65537),
         .args = {"--json", "-f", "{path}"},
         .text = R"({"error":"Capture {path} is larger than 65536 bytes."})" "\n"},

        // Standard input: with "-f -", or without -f when it is not a
        // terminal; nothing on it without -f is a forgotten -f.
        {.name = "stdin_dash_binary",
         .args = {"-f", "-"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .write = false,
         .shows = enquire_link,
         .input = std::string(enquire_link.begin(), enquire_link.end())},
        {.name = "stdin_without_f_hex",
         .status = 0,
         .expect = Expect::decoded,
         .keys = sample_keys.at("submit_sm"),
         .write = false,
         .shows = submit_sm,
         .input = lower(hex_text(submit_sm, "")) + "\n"},
        {.name = "stdin_dash_empty",
         .args = {"-f", "-"},
         .text = "Capture standard input is empty.\n",
         .write = false,
         .input = ""},
        // An empty file or pipe on standard input was given empty.
        {.name = "stdin_without_f_empty",
         .text = "Capture standard input is empty.\n",
         .write = false,
         .input = ""},
        {.name = "stdin_without_f_terminal",
         .text = "Error in parameters\n" + usage,
         .write = false,
         .terminal = true},
    };
    add_samples(v);
    return v;
}

// ---- Checks of the library's parts of the output ----

// Each line of `hex` shows the next 16 octets of `capture`, all of them
// however long it is.
void check_hex(const std::string &hex, const Bytes &capture)
{
    std::istringstream lines(hex);
    std::string line;
    size_t shown = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(starts_with(line, "   ")) << line;
        ASSERT_LT(shown, capture.size()) << "more lines than octets: " << line;
        size_t n = std::min<size_t>(16, capture.size() - shown);
        std::istringstream words(line.substr(0, 55));
        std::string w, got;
        while (words >> w)
            got += (got.empty() ? "" : " ") + w;
        EXPECT_EQ(got, testutil::to_hex(Bytes(capture.begin() + shown, capture.begin() + shown + n)));
        shown += n;
    }
    EXPECT_TRUE(ends_with(hex, "\n") || hex.empty());
    EXPECT_EQ(shown, capture.size());
}

void expect_keys(const std::string &text, const std::vector<std::string> &keys)
{
    for (const auto &k : keys)
        EXPECT_NE(text.find(k), std::string::npos) << "no \"" << k << "\" in:\n" << text;
}

// Checks the output of a run that reached the hex dump.
void check_framed(const Case &c, const Bytes &capture, const std::string &out)
{
    const std::string head = "parse tarvex_dumpBuf()\n\n" + sep;
    ASSERT_TRUE(starts_with(out, head)) << out;
    size_t hex_end = out.find(sep, head.size());
    ASSERT_NE(hex_end, std::string::npos) << out;
    std::string hex = out.substr(head.size(), hex_end - head.size());
    check_hex(hex, capture);
    if (!c.hex.empty()) {
        EXPECT_EQ(hex, c.hex);
    }
    std::string rest = out.substr(hex_end + sep.size());
    if (c.expect == Expect::unknown_id) {
        EXPECT_EQ(rest, c.text);
        return;
    }

    if (c.expect == Expect::unpack_error) {
        std::string lead = "Error in tarvex_unpack():" + std::to_string(c.err) + ":\n";
        ASSERT_TRUE(starts_with(rest, lead)) << rest;
        ASSERT_TRUE(ends_with(rest, "\n")) << rest;
        std::string text = rest.substr(lead.size(), rest.size() - lead.size() - 1);
        EXPECT_TRUE(starts_with(text, "tarvex_unpack")) << text;
        expect_keys(text, c.keys);
        return;
    }
    const std::string unpacked = "parse tarvex_unpack()\n\n";
    ASSERT_TRUE(starts_with(rest, unpacked)) << rest;
    rest = rest.substr(unpacked.size());
    if (c.expect == Expect::dump_error) {
        std::string lead = "Error in tarvex_dumpPdu():" + std::to_string(c.err) + ":\n";
        ASSERT_TRUE(starts_with(rest, lead)) << rest;
        EXPECT_TRUE(ends_with(rest, "\n")) << rest;
        expect_keys(rest, c.keys);
        return;
    }
    const std::string dumped = "parse tarvex_dumpPdu()\n\n" + sep;
    ASSERT_TRUE(starts_with(rest, dumped)) << rest;
    ASSERT_TRUE(ends_with(rest, "\n" + sep)) << rest;
    std::string record = rest.substr(dumped.size(), rest.size() - dumped.size() - 1 - sep.size());
    EXPECT_NE(record.find("(" + std::to_string(capture.size()) + ")"), std::string::npos)
        << "command_length " << capture.size() << " not in:\n" << record;
    expect_keys(record, c.keys);
}

class Pduview : public testing::TestWithParam<Case> {};

TEST_P(Pduview, Runs)
{
    const Case &c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    Bytes capture = c.capture;
    std::string path = dir.path() + "/capture.bin";
    if (!c.sample.empty()) {
        path = sample_path(c.sample);
        capture = read_file(path);
        ASSERT_GE(capture.size(), 16u) << path;
    } else if (c.path_length) {
        path = testutil::long_path(dir.path(), c.path_length);
        ASSERT_EQ(path.size(), c.path_length);
        if (c.path_length > 255 && c.write)
            write_file(path.substr(0, 255), unbind);
    }
    if (c.sample.empty() && c.write)
        write_file(path, capture);
    auto fill = [&](const std::string &s) {
        return replace_all(replace_all(s, "{path}", path), "{dir}", dir.path());
    };

    std::vector<std::string> argv = {prog};
    for (const auto &a : c.args)
        argv.push_back(fill(a));
    testutil::Run r = c.terminal ? testutil::run_on_terminal(argv)
                      : c.input  ? testutil::run(argv, *c.input)
                                 : testutil::run(argv);

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.getopt_diag) {
        EXPECT_NE(r.err, "");
    } else {
        EXPECT_EQ(r.err, "");
    }
    if (c.expect == Expect::text) {
        EXPECT_EQ(r.out, fill(c.text));
    } else {
        check_framed(c, c.shows.empty() ? capture : c.shows, r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pduview, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
