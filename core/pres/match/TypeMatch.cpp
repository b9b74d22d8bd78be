// Whether a reader's and a writer's types match: the type system's check
// when one is registered, the type names otherwise, with the shortcut that
// equal TypeInformation always matches.
#include "core/pres/match/TypeMatch.h"

#include <atomic>
#include <cstring>

namespace {

// Process-wide: the type system above registers its one assignability
// check for every participant.
std::atomic<PRESTypeMatchFunction> g_function{nullptr};
std::atomic<PRESTypeMatchAskFunction> g_ask{nullptr};

}  // namespace

const PRESTypeConsistencyEnforcementQosPolicy kPRESTypeMatchTopicPolicy = {1, 1, 1, 0, 0, 0, 0};

void PRESTypeMatch_setFunction(PRESTypeMatchFunction function) {
    g_function.store(function, std::memory_order_release);
}

void PRESTypeMatch_setAskFunction(PRESTypeMatchAskFunction function) {
    g_ask.store(function, std::memory_order_release);
}

void PRESTypeMatch_ask(PRESPsService *service, const PRESPsRemoteEndpointRecord &remote) {
    if (const PRESTypeMatchAskFunction f = g_ask.load(std::memory_order_acquire)) {
        f(service, &remote.guid, remote.typeInformation.data(), remote.typeInformation.size());
    }
}

PRESTypeMatchResult PRESTypeMatch_match(const PRESTypeConsistencyEnforcementQosPolicy &policy,
                                        const PRESTypeView &reader, const PRESTypeView &writer) {
    if (const PRESTypeMatchFunction f = g_function.load(std::memory_order_acquire)) {
        // The same TypeInformation names the same type, whatever the
        // policy: the common case (peers built from one definition) need
        // not be read. One side is always of this process, whose
        // TypeInformation reads back whole.
        if (reader.informationLength > 0 && reader.informationLength == writer.informationLength &&
            std::memcmp(reader.information, writer.information, reader.informationLength) == 0) {
            return PRESTypeMatchResult::MATCH;
        }
        return f(&policy, &reader, &writer);
    }
    return reader.typeName != nullptr && writer.typeName != nullptr &&
                   std::strcmp(reader.typeName, writer.typeName) == 0
               ? PRESTypeMatchResult::MATCH
               : PRESTypeMatchResult::DIFFERENT_NAMES;
}
