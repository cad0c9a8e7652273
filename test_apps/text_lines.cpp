#include "text_lines.h"

std::vector<std::string_view> lines_of(std::string_view all)
{
    std::vector<std::string_view> lines;
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        all.remove_prefix(end + 1);
    }
    return lines;
}

read_result refuse_at(std::string &why, size_t line, size_t column, const std::string &what)
{
    why =
        "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) + ": " + what;
    return read_result::refused;
}
