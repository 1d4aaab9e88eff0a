#pragma once
// How the converter service's records cross the bridge; the page's shapes are in frontend's records.ts.
#include "bridge/convert.hpp"
#include "soft/soft.hpp"

namespace penvara::bridge {

template <>
struct Convert<ConversionReport> {
    static Json Write(const ConversionReport& r) { return {{"output", r.output}, {"warnings", r.warnings}}; }
    static std::string Ts() { return "ConversionReport"; }
};

}  // namespace penvara::bridge
