/*
 * Cuts a line into three fields and a text by shortening one view from the front, without copying,
 * so the results last only as long as the caller's line.
 */
#include "mo_lines.hpp"

namespace tarvex::smsc {

namespace {

bool space(char c) { return c == ' ' || c == '\t'; }

// The next field of `rest`, which then starts after the spaces that follow it.
std::string_view field(std::string_view &rest)
{
    std::size_t end = 0;
    while (end < rest.size() && !space(rest[end]))
        ++end;
    std::string_view f = rest.substr(0, end);
    while (end < rest.size() && space(rest[end]))
        ++end;
    rest.remove_prefix(end);
    return f;
}

} // namespace

result<std::optional<mo_line>> parse_mo_line(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t start = 0;
    while (start < line.size() && space(line[start]))
        ++start;
    line.remove_prefix(start);
    if (line.empty() || line.front() == '#')
        return std::optional<mo_line>();
    mo_line m;
    m.account = field(line);
    m.from = field(line);
    m.to = field(line);
    // Once the line runs out, field() returns empty views, so this one test catches any missing
    // field: "a 100" leaves `to` empty. An empty text passes.
    if (m.to.empty())
        return error(TARVEX_EARG, "wants ACCOUNT FROM TO TEXT");
    m.text = line;
    return std::optional<mo_line>(m);
}

} // namespace tarvex::smsc
