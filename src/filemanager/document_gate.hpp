#pragma once
// Lets a long read of the workspace's documents learn whether any file changed while it read, and
// keep changes out while it acts on what it read.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace penvara {

class DocumentGate {
public:
    // Held by an operation for as long as it changes files; changes run side by side. Each one counts
    // as done only once it has ended.
    class Change {
    public:
        explicit Change(DocumentGate& gate) : gate_(gate), lock_(gate.mu_) {}
        ~Change() { gate_.changes_.fetch_add(1); }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        DocumentGate& gate_;
        std::shared_lock<std::shared_mutex> lock_;
    };

    // How many changes have ended so far.
    std::uint64_t Changes() const { return changes_.load(); }
    // Waits for the changes under way to end and keeps new ones out while held.
    [[nodiscard]] std::unique_lock<std::shared_mutex> HoldChanges() { return std::unique_lock(mu_); }

private:
    std::shared_mutex mu_;
    std::atomic<std::uint64_t> changes_{0};
};

}  // namespace penvara
