#include "core/pres/match/TypeMatch.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<DISCTypeMatchFunction> g_function{nullptr};

}  // namespace

const PRESTypeConsistencyEnforcementQosPolicy DISC_TYPE_MATCH_TOPIC_POLICY = {1, 1, 1, 0, 0, 0, 0};

void DISCTypeMatch_setFunction(DISCTypeMatchFunction function) {
    g_function.store(function, std::memory_order_release);
}

DISCTypeMatchResult DISCTypeMatch_match(const PRESTypeConsistencyEnforcementQosPolicy &policy,
                                        const DISCTypeView &reader, const DISCTypeView &writer) {
    if (const DISCTypeMatchFunction f = g_function.load(std::memory_order_acquire)) {
        return f(&policy, &reader, &writer);
    }
    return reader.typeName != nullptr && writer.typeName != nullptr &&
                   std::strcmp(reader.typeName, writer.typeName) == 0
               ? DISCTypeMatchResult::MATCH
               : DISCTypeMatchResult::DIFFERENT_NAMES;
}
