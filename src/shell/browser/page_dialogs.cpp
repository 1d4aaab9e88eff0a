/*
 * Turns the page's later answer into a blocking call: Ask files a promise under a fresh id,
 * publishes the request and sleeps until Answer or AbandonAll fulfils that promise from another
 * thread. mu_ guards the ids and the open promises.
 */
#include "shell/browser/page_dialogs.hpp"

namespace penvara::shell {

Result<std::string> PageDialogs::Ask(bridge::Json request) {
    if (events_.SubscriberCount() == 0) return Result<std::string>::Failure("no page is open to show the dialog");
    std::future<Result<std::string>> answer;
    {
        std::lock_guard lock(mu_);
        request["id"] = nextId_;
        // Filed before the event goes out, so even an immediate answer finds its question.
        answer = open_[nextId_++].get_future();
    }
    bridge::Json event = {{"name", kDialogEvent}, {"args", bridge::Json::array({request})}};
    // Invalid UTF-8 is replaced here, where the default handler would throw.
    events_.Publish(event.dump(-1, ' ', false, bridge::Json::error_handler_t::replace));
    // Waits without holding mu_, which Answer and AbandonAll need.
    return answer.get();
}

bool PageDialogs::Answer(const bridge::Json& answer) {
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer()) return false;
    const auto value = answer.find("value");
    std::lock_guard lock(mu_);
    auto it = open_.find(answer["id"].get<std::int64_t>());
    if (it == open_.end()) return false;
    it->second.set_value(value != answer.end() && value->is_string() ? value->get<std::string>() : std::string());
    open_.erase(it);
    return true;
}

void PageDialogs::AbandonAll(const std::string& reason) {
    std::lock_guard lock(mu_);
    for (auto& [id, promise] : open_) promise.set_value(Result<std::string>::Failure(reason));
    open_.clear();
}

}  // namespace penvara::shell
