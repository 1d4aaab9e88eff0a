/*
 * Stores the bound methods and runs them by name. Call takes no lock, so adding must be finished
 * before calls begin.
 */
#include "bridge/registry.hpp"

#include <stdexcept>

namespace penvara::bridge {

void Registry::Add(MethodInfo info, Invoker invoker) {
    if (invokers_.count(info.fullName)) throw std::logic_error("method bound twice: " + info.fullName);
    // The name is copied here because info is moved away on the next line.
    invokers_.emplace(info.fullName, std::move(invoker));
    methods_.push_back(std::move(info));
}

CallReply Registry::Call(const std::string& fullName, Json args) const {
    auto it = invokers_.find(fullName);
    if (it == invokers_.end()) return {nullptr, "unknown method: " + fullName};
    return it->second(args);
}

}  // namespace penvara::bridge
