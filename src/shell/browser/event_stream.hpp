#pragma once
// The page's event channel in browser mode: every connected page gets every event, as Server-Sent Events.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace penvara::shell {

class EventStream {
public:
    struct Subscriber {
        std::mutex mu;
        std::condition_variable ready;
        std::deque<std::string> pending;
        bool closed = false;
    };

    std::shared_ptr<Subscriber> Subscribe();
    void Unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
    // Queues one "data: ..." frame for every subscriber.
    void Publish(const std::string& data);
    std::size_t SubscriberCount();
    // Ends every subscription, so the connections serving them can return.
    void CloseAll();

private:
    std::mutex mu_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace penvara::shell
