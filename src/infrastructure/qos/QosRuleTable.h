// An entity QoS's consistency check as a table of rules.
//
// A check of a whole entity QoS reads many policies together, and some of
// its rules need more than the value (the participant the entity belongs to,
// the topic it is for). Each rule is then a small function of one input
// record that answers DDS_RETCODE_OK or the code to return, having logged why;
// the table lists them in the order they are checked and the first broken
// one decides. The messages every such check writes (an inconsistent field,
// an inconsistent pair of fields) name the entity's submodule and its check.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_qos.h"

namespace ddsqos {

template <typename Input>
using QosRule = DDS_ReturnCode_t (*)(const Input &);

// Runs the rules in order and returns the first broken one's code.
template <typename Input, std::size_t N>
DDS_ReturnCode_t firstBrokenRule(const Input &input, const QosRule<Input> (&rules)[N]) {
    for (QosRule<Input> rule : rules) {
        const DDS_ReturnCode_t result = rule(input);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

// The messages of one entity's check.
struct QosRuleLog {
    DDS_UnsignedLong submodule;
    const char *method;

    DDS_ReturnCode_t inconsistent(const char *field) const {
        DDSLog_exception(submodule, method, DDS_LOG_INCONSISTENT_POLICY_s, field);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_ReturnCode_t inconsistentPair(const char *first, const char *second) const {
        DDSLog_exception(submodule, method, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // A policy's own check (which logs its own reason), then the entity's
    // message naming the policy.
    DDS_ReturnCode_t policy(bool holds, const char *field) const {
        return holds ? DDS_RETCODE_OK : inconsistent(field);
    }
};

}  // namespace ddsqos
