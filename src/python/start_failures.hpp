#pragma once
// What a failed recognition start tells the user: which step failed, in the interface's language, with the
// last line the failing program wrote (pip's or the server's), since "exit status 1" alone says nothing.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara {

// The last line of the output that holds more than white space; empty when there is none.
std::string LastOutputLine(std::string_view output);

// "无法连接软件包索引 <index>" when pip could not reach the index, else "安装 <package> 失败: <last line>".
std::string PipFailureText(std::string_view output, const Error& error, std::string_view package,
                           std::string_view index);

// "识别服务退出: <last line>", or the exit itself when the server wrote nothing.
std::string ServerExitText(std::string_view output, const Error& exit);

}  // namespace penvara
