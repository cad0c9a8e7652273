// pduview on the hex text that users paste instead of a binary capture: the
// dumps of the common tools (made by the tools where this machine has them,
// else written here by hand from the layouts the tools document), source
// code, texts in other encodings, and the forms that cannot be read. A form
// that is read must show exactly what the binary capture shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pdu_bytes.h"
#include "run.h"
#include "tarvex_structs.h"
#include "temp_dir.h"

namespace {

using namespace pdubytes;

const std::string prog = PDUVIEW_PATH;

// What pduview prints for the binary capture `pdu`, and its status.
testutil::Run alone(const Bytes &pdu) { return testutil::run({prog, "-f", "-"}, as_string(pdu)); }

// submit_sm_resp with message_id "5f3a9c01e7b24d6e": 33 octets, two whole
// lines and one octet, characters in the character column.
const Bytes submit_sm_resp = read_file(std::string(SAMPLES_DIR) + "/submit_sm_resp.bin");
const Bytes enquire_link = pdu(ENQUIRE_LINK, {});

// The PDUs that the tools dump: a sample with text in it; an odd length;
// lines of zeros that hexdump, od and xxd -a fold into "*", ending in
// blanks (data_sm, a vendor TLV of 48 zeros and "AB  ").
std::vector<Bytes> tool_inputs()
{
    Bytes zeros = pdu(DATA_SM, cstr("") + Bytes{5, 0} + cstr("ACMEBANK") + Bytes{1, 1} +
                                   cstr("447700900789") + Bytes{0, 1, 0} +
                                   tlv(0x1400, Bytes(48, 0) + octets("AB  ")));
    return {read_file(std::string(SAMPLES_DIR) + "/submit_sm.bin"), submit_sm_resp, zeros};
}

// The full path of `name` on PATH, or "".
std::string on_path(const std::string &name)
{
    const char *path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string file = dir + "/" + name;
        if (access(file.c_str(), X_OK) == 0)
            return file;
    }
    return "";
}

struct ToolForm {
    std::string name;
    std::vector<std::string> argv; // "{file}": the capture's path
};

void PrintTo(const ToolForm &f, std::ostream *os) { *os << f.name; }

const std::vector<ToolForm> tool_forms = {
    {"xxd", {"xxd"}},
    {"xxd_g1", {"xxd", "-g1"}},
    {"xxd_g4_c8", {"xxd", "-g4", "-c8"}},
    {"xxd_c32_upper", {"xxd", "-c32", "-u"}},
    {"xxd_autoskip", {"xxd", "-a"}},
    {"xxd_plain", {"xxd", "-p"}},
    {"xxd_include", {"xxd", "-i"}},
    {"xxd_include_of_a_file", {"xxd", "-i", "{file}"}},
    {"xxd_of_a_file_from_octet_0", {"xxd", "{file}"}},
    {"hexdump", {"hexdump"}},
    {"hexdump_all_lines", {"hexdump", "-v"}},
    {"hexdump_canonical", {"hexdump", "-C"}},
    {"od", {"od"}},
    {"od_x", {"od", "-x"}},
    {"od_b", {"od", "-b"}},
    {"od_tx1", {"od", "-t", "x1"}},
    {"od_Ax_tx1z", {"od", "-A", "x", "-t", "x1z"}},
    {"od_Ad_tx1", {"od", "-A", "d", "-t", "x1"}},
    {"od_An_tx1_all_lines", {"od", "-A", "n", "-t", "x1", "-v"}},
    {"od_Ax_tx1_all_lines_as_for_text2pcap", {"od", "-Ax", "-tx1", "-v"}},
};

class PduviewToolDump : public testing::TestWithParam<ToolForm> {};

TEST_P(PduviewToolDump, ShowsWhatTheBinaryShows)
{
    const ToolForm &form = GetParam();
    std::string tool = on_path(form.argv[0]);
    if (tool.empty())
        GTEST_SKIP() << form.argv[0] << " is not on this machine (scripts/deps.sh installs it)";
    testutil::TempDir dir;
    for (const Bytes &pdu : tool_inputs()) {
        SCOPED_TRACE(testutil::to_hex(pdu));
        std::string file = dir.write("capture.bin", as_string(pdu));
        std::vector<std::string> argv = {tool};
        for (size_t i = 1; i < form.argv.size(); ++i)
            argv.push_back(form.argv[i] == "{file}" ? file : form.argv[i]);
        testutil::Run dumped = testutil::run(argv, as_string(pdu));
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        testutil::Run want = alone(pdu);
        testutil::Run got = testutil::run({prog}, dumped.out);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status, want.status) << dumped.out << got.out;
        EXPECT_EQ(got.out, want.out) << dumped.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, PduviewToolDump, testing::ValuesIn(tool_forms),
                         [](const testing::TestParamInfo<ToolForm> &info) { return info.param.name; });

// ---- Forms written by hand, each with what pduview must do ----

struct Case {
    std::string name;
    std::string input;   // standard input
    Bytes shows{};       // when read: the capture it shows, exactly as alone
    std::string text{};  // else: the whole output
    int status = 255;
    std::string notes{}; // when read: the lines before what the capture shows
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::string bad = "Error in hex text of standard input: ";

std::vector<Case> cases()
{
    const std::string resp_hex = "00 00 00 21 80 00 00 04 00 00 00 00 00 00 00 02 "
                                 "35 66 33 61 39 63 30 31 65 37 62 32 34 64 36 65 00";
    return {
        // tshark -x: offset of 4 hex digits, two blanks, each octet and a
        // blank, a blank more, the characters; the packets one after the
        // other under the summary lines of tshark -P.
        {"tshark_x",
         "    1 0.000000    127.0.0.1 → 127.0.0.1    SMPP 82 Enquire_link\n"
         "0000  00 00 00 10 00 00 00 15 00 00 00 00 00 00 00 01   ................\n"
         "\n"
         "    2 0.000100    127.0.0.1 → 127.0.0.1    SMPP 99 Submit_sm - resp\n"
         "0000  00 00 00 21 80 00 00 04 00 00 00 00 00 00 00 02   ...!............\n"
         "0010  35 66 33 61 39 63 30 31 65 37 62 32 34 64 36 65   5f3a9c01e7b24d6e\n"
         "0020  00                                                .\n",
         enquire_link + submit_sm_resp, "", 0},
        // The older layout, two groups of eight in both columns.
        {"tshark_x_in_two_halves",
         "0000  00 00 00 21 80 00 00 04  00 00 00 00 00 00 00 02   ...!.... ........\n"
         "0010  35 66 33 61 39 63 30 31  65 37 62 32 34 64 36 65   5f3a9c01 e7b24d6e\n"
         "0020  00                                                 .\n",
         submit_sm_resp, "", 0},
        // Wireshark's "Copy as Hex + ASCII Dump" and "as Hex Dump".
        {"wireshark_hex_and_text",
         "0000   00 00 00 21 80 00 00 04 00 00 00 00 00 00 00 02   ...!............\n"
         "0010   35 66 33 61 39 63 30 31 65 37 62 32 34 64 36 65   5f3a9c01e7b24d6e\n"
         "0020   00                                                .\n",
         submit_sm_resp, "", 0},
        {"wireshark_hex_only",
         "0000   00 00 00 21 80 00 00 04 00 00 00 00 00 00 00 02\n"
         "0010   35 66 33 61 39 63 30 31 65 37 62 32 34 64 36 65\n"
         "0020   00\n",
         submit_sm_resp, "", 0},
        // tcpdump -X under its packet line: a tab, "0x" and the offset, a
        // colon, two blanks, groups of two octets, two blanks, characters.
        {"tcpdump_X",
         "12:00:00.000000 IP 127.0.0.1.2775 > 127.0.0.1.40000: Flags [P.], seq 1:34, ack 1, "
         "win 512, length 33\n"
         "\t0x0000:  0000 0021 8000 0004 0000 0000 0000 0002  ...!............\n"
         "\t0x0010:  3566 3361 3963 3031 6537 6232 3464 3665  5f3a9c01e7b24d6e\n"
         "\t0x0020:  00                                       .\n",
         submit_sm_resp, "", 0},
        // Whole packets, as a capture of the SMPP port shows them: their
        // headers passed over (the IPv4 checksum 0x2067 worked out by hand).
        {"tcpdump_X_of_a_packet",
         "12:00:00.000000 IP 127.0.0.1.2775 > 127.0.0.1.40000: Flags [P.], seq 1:34, ack 1, "
         "win 512, length 33\n"
         "\t0x0000:  4500 0049 1c46 4000 4006 2067 7f00 0001  E..I.F@.@. g....\n"
         "\t0x0010:  7f00 0001 0ad7 9c40 0000 0001 0000 0001  .......@........\n"
         "\t0x0020:  5018 0200 0000 0000 0000 0021 8000 0004  P..........!....\n"
         "\t0x0030:  0000 0000 0000 0002 3566 3361 3963 3031  ........5f3a9c01\n"
         "\t0x0040:  6537 6232 3464 3665 00                   e7b24d6e.\n",
         submit_sm_resp, "", 0,
         "Packet at line 2: IPv4, TCP headers of 40 octets passed over, 33 octets of TCP "
         "payload.\n"},
        {"tshark_x_of_an_ethernet_frame",
         "0000  00 00 00 00 00 00 00 00 00 00 00 00 08 00 45 00   ..............E.\n"
         "0010  00 49 1c 46 40 00 40 06 20 67 7f 00 00 01 7f 00   .I.F@.@. g......\n"
         "0020  00 01 0a d7 9c 40 00 00 00 01 00 00 00 01 50 18   .....@........P.\n"
         "0030  02 00 00 00 00 00 00 00 00 21 80 00 00 04 00 00   .........!......\n"
         "0040  00 00 00 00 00 02 35 66 33 61 39 63 30 31 65 37   ......5f3a9c01e7\n"
         "0050  62 32 34 64 36 65 00                              b24d6e.\n",
         submit_sm_resp, "", 0,
         "Packet at line 1: Ethernet, IPv4, TCP headers of 54 octets passed over, 33 octets of "
         "TCP payload.\n"},
        // The same packet with a wrong IPv4 checksum is not told from other
        // octets: they show as they are.
        {"tcpdump_X_checksum_wrong",
         "\t0x0000:  4500 0049 1c46 4000 4006 2068 7f00 0001  E..I.F@.@. h....\n"
         "\t0x0010:  7f00 0001 0ad7 9c40 0000 0001 0000 0001  .......@........\n"
         "\t0x0020:  5018 0200 0000 0000 0000 0021 8000 0004  P..........!....\n"
         "\t0x0030:  0000 0000 0000 0002 3566 3361 3963 3031  ........5f3a9c01\n"
         "\t0x0040:  6537 6232 3464 3665 00                   e7b24d6e.\n",
         Bytes{0x45, 0x00, 0x00, 0x49, 0x1c, 0x46, 0x40, 0x00, 0x40, 0x06, 0x20, 0x68, 0x7f, 0x00,
               0x00, 0x01, 0x7f, 0x00, 0x00, 0x01, 0x0a, 0xd7, 0x9c, 0x40, 0x00, 0x00, 0x00, 0x01,
               0x00, 0x00, 0x00, 0x01, 0x50, 0x18, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00} +
             submit_sm_resp,
         "", 255},
        // text2pcap's input: hex offsets, octets; offset 0 begins the next
        // packet.
        {"text2pcap",
         "000000 00 00 00 10 00 00 00 15 00 00 00 00 00 00 00 01\n"
         "000000 00 00 00 21 80 00 00 04 00 00 00 00 00 00 00 02\n"
         "000010 35 66 33 61 39 63 30 31 65 37 62 32 34 64 36 65\n"
         "000020 00\n",
         enquire_link + submit_sm_resp, "", 0},
        // xxd with its character column's trailing blanks cut by an editor.
        {"xxd_trailing_blanks_cut",
         "00000000: 0000 0014 0000 0015 0000 0000 0000 0001  ................\n"
         "00000010: 2020 2020\n",
         with_length(enquire_link, 20) + octets("    "), "", 255},
        {"dashed", "00-00-00-10-00-00-00-15-00-00-00-00-00-00-00-01\n", enquire_link, "", 0},
        {"c_array_annotated",
         "static const uint8_t pdu[] = {\n"
         "    0x00, 0x00, 0x00, 0x10, /* command_length */\n"
         "    0x00, 0x00, 0x00, 21,   // command_id, in decimal\n"
         "    0, 0, 0, 0,\n"
         "    0x00, 0x00, 0x00, 001u, // sequence_number, in octal\n"
         "};\n"
         "unsigned int pdu_len = 16;\n",
         enquire_link, "", 0},
        {"escapes_quoted_python",
         "b'\\x00\\x00\\x00!\\x80\\x00\\x00\\x04\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x025f3a9c01e7b24d6e\\x00'\n",
         submit_sm_resp, "", 0},
        {"escapes_c_strings",
         "const char pdu[] = \"\\x00\\x00\\x00\\x10\\x00\\x00\\x00\\x15\"\n"
         "                   \"\\0\\0\\0\\0\\x00\\x00\\x00\\x01\";\n",
         enquire_link, "", 0},
        {"escapes_bare", "\\x00\\x00\\x00\\x10\\x00\\x00\\x00\\x15 \\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x01",
         enquire_link, "", 0},

        // Texts of other encodings: still hex text.
        {"utf8_mark", "\xEF\xBB\xBF" + resp_hex, submit_sm_resp, "", 0},
        {"utf16_little_endian_mark",
         [] {
             std::string s = "\xFF\xFE";
             for (char c : std::string("0000001000000015 0000000000000001\r\n"))
                 s += std::string{c, '\0'};
             return s;
         }(),
         enquire_link, "", 0},
        {"utf16_big_endian_mark",
         [] {
             std::string s = "\xFE\xFF";
             for (char c : std::string("00 00 00 10 00 00 00 15 00 00 00 00 00 00 00 01"))
                 s += std::string{'\0', c};
             return s;
         }(),
         enquire_link, "", 0},
        {"no_break_spaces",
         "00\xC2\xA0" "00\xC2\xA0" "00\xC2\xA0" "10\xE2\x80\xAF" "00000015\xC2\xA0" "0000000000000001",
         enquire_link, "", 0},
        {"latin1_no_break_space", "0000001000000015\xA0" "0000000000000001", enquire_link, "", 0},
        // Non-ASCII text in a character column and beside it.
        {"hexdump_canonical_with_notes",
         "Καταγραφή του SMSC, 😀\n"
         "00000000  00 00 00 10 00 00 00 15  00 00 00 00 00 00 00 01  |................|  ← εδώ\n"
         "00000010\n",
         enquire_link, "", 0},

        // What cannot be read, said in one line.
        {"own_dump_beside_an_xxd_dump",
         "   00 00 00 10 00 00 00 15   00 00 00 00 00 00 00 01   ........ ........\n"
         "00000000: 0000 0010 0000 0015 0000 0000 0000 0001  ................\n",
         {}, bad + "the text holds the hex dump lines of the programs and a dump with an offset "
                   "column: give one at a time\n"},
        {"xxd_line_missing",
         "00000000: 0000 0021 8000 0004 0000 0000 0000 0002  ...!............\n"
         "00000020: 00                                       .\n",
         {}, bad + "line 2, column 1: offset 00000020, but the lines before it end at 10: a line "
                   "is missing or cut\n"},
        {"xxd_character_column_disagrees",
         "00000000: 0000 0010 0000 0015 0000 0000 0000 0001  ......X.........\n",
         {}, bad + "line 1, column 52: the character column does not agree with the octets before "
                   "it\n"},
        {"od_without_offsets_folded",
         " 00 00 00 20 00 00 00 15 00 00 00 00 00 00 00 01\n*\n",
         {}, bad + "line 2, column 1: \"*\" stands for lines left out, which cannot be counted "
                   "without an offset column (od -v and hexdump -v print them all)\n"},
        {"hexdump_folded_without_its_end",
         "00000000  00 00 00 30 00 00 00 15  00 00 00 00 00 00 00 01  |...0............|\n"
         "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
         "*\n",
         {}, bad + "line 3, column 1: \"*\" with no offset after it: the lines it stands for "
                   "cannot be counted\n"},
        {"words_of_five_digits",
         "0000000 00000 00010 00000\n",
         {}, bad + "line 1, column 9: groups of 5 digits without a character column: their "
                   "octets cannot be told apart\n"},
        {"c_array_value_above_an_octet", "{ 0x00, 0x100 }", {},
         bad + "line 1, column 9: \"0x100\" does not fit an octet\n"},
        {"c_array_not_closed", "uint8_t p[] = { 0x00, 0x00,\n", {},
         bad + "line 1, column 15: the \"{\" is not closed\n"},
        {"escapes_among_other_text", "\\x00\\x00 and so on", {},
         bad + "line 1, column 10: 'a' among \\x escapes outside quotes\n"},
        {"utf16_odd_length", std::string("\xFF\xFE" "0\0" "0", 5), {},
         bad + "UTF-16 text of an odd number of octets (5)\n"},
        {"non_ascii_in_plain_hex", "00 00 00 10 ÿ", {},
         bad + "line 1, column 13: a character that is not ASCII is not a hex digit\n"},
    };
}

class PduviewHexForm : public testing::TestWithParam<Case> {};

TEST_P(PduviewHexForm, Reads)
{
    const Case &c = GetParam();
    testutil::Run r = testutil::run({prog}, c.input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.shows.empty()) {
        EXPECT_EQ(r.out, c.text);
        return;
    }
    testutil::Run want = alone(c.shows);
    EXPECT_EQ(r.out, c.notes + want.out);
}

INSTANTIATE_TEST_SUITE_P(Forms, PduviewHexForm, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
