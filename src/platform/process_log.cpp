/*
 * Stamps messages and passes them to one shared, replaceable output. The lock guards only the
 * pointer to that output, not the call, so an output may be called from several threads at once.
 */
#include "platform/process_log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.hpp"

namespace penvara::platform {
namespace {

std::mutex& OutputLock() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<LogOutput>& Output() {
    static std::shared_ptr<LogOutput> output;
    return output;
}

}  // namespace

void SetProcessLogOutput(LogOutput output) {
    std::lock_guard lock(OutputLock());
    Output() = std::make_shared<LogOutput>(std::move(output));
}

void ProcessLog(std::string_view message) {
    std::string block = NowLocal("%Y/%m/%d %H:%M:%S ");
    block.append(message);
    if (block.back() != '\n') block += '\n';
    std::shared_ptr<LogOutput> output;
    {
        std::lock_guard lock(OutputLock());
        // Holding a copy keeps the output alive if it is replaced meanwhile, and calling it
        // unlocked lets it log or replace itself without deadlock.
        output = Output();
    }
    if (output) {
        (*output)(block);
    } else {
        std::fwrite(block.data(), 1, block.size(), stderr);
    }
}

std::string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace penvara::platform
