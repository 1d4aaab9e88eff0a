#pragma once
// An output sink several writers share: each write appends all its bytes under the shared lock.
#include <mutex>
#include <string>
#include <string_view>

namespace penvara {

struct ThreadSafeWriter {
    std::string* buf;
    std::mutex* mu;

    size_t Write(std::string_view bytes) {
        std::lock_guard lock(*mu);
        buf->append(bytes);
        return bytes.size();
    }
};

}  // namespace penvara
