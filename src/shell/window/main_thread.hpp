#pragma once
// Running work on the GTK main thread, where every toolkit and web-view call must happen.
#include <functional>
#include <future>

namespace penvara::shell {

// Queues fn to run on the main loop and returns at once.
void PostToMain(std::function<void()> fn);

// Runs fn on the main loop and waits for its value; must not be called from the main thread.
template <class T>
T RunOnMain(std::function<T()> fn) {
    std::promise<T> done;
    PostToMain([&] { done.set_value(fn()); });
    return done.get_future().get();
}

}  // namespace penvara::shell
