#pragma once
// How the recognition service's status crosses the bridge.
#include "bridge/convert.hpp"
#include "python/service_state.hpp"

namespace penvara::bridge {

template <>
struct Convert<P2TStatus> {
    static Json Write(const P2TStatus& s) { return {{"status", P2TRunStateName(s.status)}, {"port", s.port}}; }
    static std::string Ts() { return "P2TStatus"; }
};

}  // namespace penvara::bridge
