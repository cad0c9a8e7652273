// pduview run on hand-made captures and on the committed samples: its exit
// status, its own texts byte for byte, and the parts that come from the
// library (hex dump, record dump, error texts) by their frame and key lines.
// Under the sanitizer build the program itself runs with ASan, UBSan and
// the leak check, so a fault or a leak shows as a wrong status or stderr.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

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
                          "    -f /path/to/file: binary file path.\n"
                          "    -h : Help, show this message.\n"
                          "\n";

std::string sample_path(const std::string &name)
{
    return std::string(SAMPLES_DIR) + "/" + name + ".bin";
}

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Expect {
    text,         // standard output is exactly `text`
    decoded,      // hex dump, decode and record dump, status 0
    unpack_error, // hex dump, then the decoder's failure
    dump_error,   // hex dump, decode, then the record dump's failure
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
    size_t path_chars = 0;         // if set: a path this long, the capture at its first 255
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

// A fresh directory under /tmp, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/pduview_test.XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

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

// A data_sm of exactly `size` octets (54 to 2086): a message_payload of
// 1000 octets and a vendor TLV that fills the rest.
Bytes data_sm_of(size_t size)
{
    Bytes payload = octets(text_of(1000));
    return data_sm(tlv(0x0424, payload) + tlv(0x1400, Bytes(size - 46 - 8 - 1000, 0xA5)));
}

// submit_multi to `n` SME addresses 447700900100 and on.
Bytes submit_multi_to(int n)
{
    Bytes dests;
    for (int i = 0; i < n; ++i)
        dests = dests + Bytes{1, 1, 1} + cstr("4477009001" + std::to_string(10 + i));
    return pdu(SUBMIT_MULTI, cstr("") + Bytes{1, 1} + cstr("447700900001") +
                                 Bytes{static_cast<uint8_t>(n)} + dests + Bytes{0, 0, 0} + cstr("") +
                                 cstr("") + Bytes{0, 0, 0, 0} + Bytes{2} + octets("Hi"));
}

const Bytes enquire_link = pdu(ENQUIRE_LINK, {});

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
        {.name = "missing_file", .args = {"-f", "{path}"}, .text = "Can't open file {path}\n", .write = false},
        {.name = "directory", .args = {"-f", "{dir}"}, .text = "Can't read file {dir}\n", .write = false},
        {.name = "empty_capture", .args = {"-f", "{path}"}, .text = "Invalid SMPP PDU [00000000].\n"},
        // Octets 6 and 7 are missing: the identifier's low-order octets are 0.
        {.name = "six_octets",
         .capture = {0x00, 0x00, 0x00, 0x10, 0x12, 0x34},
         .args = {"-f", "{path}"},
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
         .text = "Invalid SMPP PDU [00000112].\n"},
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
        {.name = "over_2048_octets",
         .capture = data_sm_of(2049),
         .args = {"-f", "{path}"},
         .text = "Capture {path} is larger than 2048 bytes.\n"},
        {.name = "long_path_missing",
         .args = {"-f", "{path}"},
         .text = "Can't open file {cut}\n",
         .write = false,
         .path_chars = 300},
        // The capture lives at the first 255 characters of the path given.
        {.name = "long_path_cut_opens",
         .capture = enquire_link,
         .args = {"-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"},
         .path_chars = 300},
        // The last -f counts; a word that is not an option is ignored.
        {.name = "last_file_counts",
         .capture = enquire_link,
         .args = {"-f", "{dir}/missing.bin", "extra", "-f", "{path}"},
         .status = 0,
         .expect = Expect::decoded,
         .keys = {" enquire_link\n"}},
        // 25 destinations decode, but their text does not fit the viewer's
        // 2048-octet buffer; the decoded list is still freed.
        {.name = "record_text_too_long",
         .capture = submit_multi_to(25),
         .args = {"-f", "{path}"},
         .expect = Expect::dump_error,
         .keys = {"submit_multi"},
         .err = TARVEX_ENOSPC},
    };
    add_samples(v);
    return v;
}

// ---- Checks of the library's parts of the output ----

// Each line of `hex` shows the next 16 octets of `capture`; a capture whose
// dump does not fit the 2048-octet buffer (over 448 octets) ends with a line
// counting the octets not shown.
void check_hex(const std::string &hex, const Bytes &capture)
{
    std::istringstream lines(hex);
    std::string line;
    size_t shown = 0;
    bool notice = false;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(notice) << "line after the notice: " << line;
        if (starts_with(line, "   ... ")) {
            notice = true;
            EXPECT_EQ(line, "   ... " + std::to_string(capture.size() - shown) + " bytes not shown");
            continue;
        }
        ASSERT_TRUE(starts_with(line, "   ")) << line;
        size_t n = std::min<size_t>(16, capture.size() - shown);
        std::istringstream words(line.substr(0, 55));
        std::string w, got;
        while (words >> w)
            got += (got.empty() ? "" : " ") + w;
        EXPECT_EQ(got, testutil::to_hex(Bytes(capture.begin() + shown, capture.begin() + shown + n)));
        shown += n;
    }
    EXPECT_TRUE(ends_with(hex, "\n") || hex.empty());
    EXPECT_EQ(notice, capture.size() > 448);
    if (!notice) {
        EXPECT_EQ(shown, capture.size());
    }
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
    ASSERT_FALSE(dir.path.empty());

    Bytes capture = c.capture;
    std::string path = dir.path + "/capture.bin";
    std::string file = path;
    if (!c.sample.empty()) {
        path = file = sample_path(c.sample);
        capture = read_file(path);
        ASSERT_GE(capture.size(), 16u) << path;
    } else if (c.path_chars) {
        file = dir.path + "/" + std::string(255 - dir.path.size() - 1, 'p');
        path = file + std::string(c.path_chars - file.size(), 'q');
    }
    if (c.sample.empty() && c.write) {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char *>(capture.data()), static_cast<std::streamsize>(capture.size()));
        ASSERT_TRUE(f.good()) << file;
    }
    auto fill = [&](const std::string &s) {
        return replace_all(replace_all(replace_all(s, "{path}", path), "{cut}", path.substr(0, 255)), "{dir}",
                           dir.path);
    };

    std::vector<std::string> argv = {prog};
    for (const auto &a : c.args)
        argv.push_back(fill(a));
    testutil::Run r = testutil::run(argv);

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.getopt_diag) {
        EXPECT_NE(r.err, "");
    } else {
        EXPECT_EQ(r.err, "");
    }
    if (c.expect == Expect::text) {
        EXPECT_EQ(r.out, fill(c.text));
    } else {
        check_framed(c, capture, r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pduview, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
