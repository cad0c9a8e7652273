// Hex dumps with an offset column, as the common tools print them: xxd
// (any -c and -g), hexdump -C and plain hexdump, od with -t x1, -x, -b or
// its default octal words, at any -A radix, tshark -x and Wireshark's
// copies, tcpdump -X, text2pcap input.
#ifndef TARVEX_APPS_DUMP_COLUMNS_H
#define TARVEX_APPS_DUMP_COLUMNS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

// Reads the dump lines of `lines` into `out`. A dump line is an offset
// (hex, octal or decimal, found from how the offsets grow; "0x" and ":"
// allowed), then groups of digits, then maybe a character column, which must
// agree with the octets ("|...|" and ">...<" too). The offsets are checked:
// each line begins where the one before ended, a "*" stands for the line
// before repeated up to the next offset, a line of the offset alone ends a
// dump, and offset 0 begins the next one (the next packet, or PDU). Groups
// beside a character column, or after "offset:", are octets in order;
// without either (hexdump, od) groups of 4 or 8 hex digits, or 6 octal
// ones, are words in the little-endian order of the machines that print
// them. Other lines (headings, packet summaries) are passed over.
// A dump that is a whole packet of IP and TCP (find_tcp_payload) gives its
// TCP payload alone, and a line for `notes` (when given) that says so.
// not_this when no line is a dump line whose offset column is told apart
// from plain hex by a ":", or by a width other than that of its groups.
read_result read_offset_dump(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                             std::string &why, std::vector<std::string> *notes = nullptr);

#endif
