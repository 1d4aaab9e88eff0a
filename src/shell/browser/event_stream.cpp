/*
 * Fans each published text out to the queue of every current subscriber, under two levels of lock:
 * mu_ guards the list and is taken before a subscriber's own mu, which guards its queue and closed
 * flag.
 */
#include "shell/browser/event_stream.hpp"

#include <algorithm>

namespace penvara::shell {

std::shared_ptr<EventStream::Subscriber> EventStream::Subscribe() {
    auto subscriber = std::make_shared<Subscriber>();
    std::lock_guard lock(mu_);
    subscribers_.push_back(subscriber);
    return subscriber;
}

void EventStream::Unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
    std::lock_guard lock(mu_);
    // Entries match by pointer, and removing one that is not listed changes nothing.
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

void EventStream::Publish(const std::string& data) {
    std::lock_guard lock(mu_);
    for (auto& s : subscribers_) {
        std::lock_guard inner(s->mu);
        // The empty line ends a Server-Sent Events frame.
        s->pending.push_back("data: " + data + "\n\n");
        s->ready.notify_one();
    }
}

std::size_t EventStream::SubscriberCount() {
    std::lock_guard lock(mu_);
    return subscribers_.size();
}

void EventStream::CloseAll() {
    std::lock_guard lock(mu_);
    for (auto& s : subscribers_) {
        std::lock_guard inner(s->mu);
        s->closed = true;
        s->ready.notify_one();
    }
}

}  // namespace penvara::shell
