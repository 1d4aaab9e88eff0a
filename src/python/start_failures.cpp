/*
 * Builds the user's message for a failed package install or a server exit from the output the
 * program left. Install output is first searched for signs of an unreachable index; otherwise the
 * message ends with the last non-blank line, or the error's own text when there is none.
 */
#include "python/start_failures.hpp"

#include <array>

namespace penvara {
namespace {

// What pip writes when it never got an answer from the index (refused, unknown host, timed out).
constexpr std::array kUnreachableMarks{
    std::string_view("Failed to establish a new connection"),
    std::string_view("connection broken by"),
    std::string_view("Could not fetch URL"),
    std::string_view("Temporary failure in name resolution"),
    std::string_view("Name or service not known"),
    std::string_view("ConnectTimeoutError"),
};

std::string LastLineOr(std::string_view output, const Error& error) {
    std::string line = LastOutputLine(output);
    return line.empty() ? error.text : line;
}

}  // namespace

std::string LastOutputLine(std::string_view output) {
    constexpr std::string_view kSpace = " \t\r\n";
    size_t end = output.find_last_not_of(kSpace);
    if (end == std::string_view::npos) return "";
    // For "a\n  b\n", end is 4 and the newline before it is at 1, so start becomes 2 and the line
    // "  b" is trimmed to "b".
    size_t start = output.find_last_of('\n', end);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = output.substr(start, end + 1 - start);
    return std::string(line.substr(line.find_first_not_of(kSpace)));
}

std::string PipFailureText(std::string_view output, const Error& error, std::string_view package,
                           std::string_view index) {
    // The whole output is searched, since a mark may stand well before the last line.
    for (auto mark : kUnreachableMarks) {
        if (output.find(mark) != std::string_view::npos) return "无法连接软件包索引 " + std::string(index);
    }
    return "安装 " + std::string(package) + " 失败: " + LastLineOr(output, error);
}

std::string ServerExitText(std::string_view output, const Error& exit) {
    return "识别服务退出: " + LastLineOr(output, exit.Ok() ? Error("p2t exited unexpectedly") : exit);
}

}  // namespace penvara
