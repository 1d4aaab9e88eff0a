#pragma once
// Dialogs in browser mode: the page is the only user interface, so a dialog is an internal event the
// page answers through an internal call. A question waits until the page answers it or the last page
// disconnects.
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "bridge/convert.hpp"
#include "common/result.hpp"
#include "shell/browser/event_stream.hpp"

namespace penvara::shell {

inline constexpr const char* kDialogEvent = "penvara:dialog";

class PageDialogs {
public:
    explicit PageDialogs(EventStream& events) : events_(events) {}

    // Publishes the request (its fields plus an "id") and waits for the answer.
    Result<std::string> Ask(bridge::Json request);
    // Delivers the page's answer {"id": N, "value": TEXT}; false when no question has that id.
    bool Answer(const bridge::Json& answer);
    // Ends every open question with an error, e.g. when no page is left to answer it.
    void AbandonAll(const std::string& reason);

private:
    EventStream& events_;
    std::mutex mu_;
    std::int64_t nextId_ = 1;
    std::map<std::int64_t, std::promise<Result<std::string>>> open_;
};

}  // namespace penvara::shell
