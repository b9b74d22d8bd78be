// The common pattern of every forwarder: find the participant and its
// plug-in suite, zero the exception, test an optional operation, call it,
// and log a refusal with the plug-in's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/security/ParticipantSecurity.h"

namespace ddssecurity {

enum class Block : std::uint8_t { Logging, Interceptor, Authentication, AccessControl };

// The log levels the forwarders report at.
inline constexpr std::uint32_t kError = OVX_LOG_BIT_EXCEPTION;
inline constexpr std::uint32_t kRemote = OVX_LOG_BIT_REMOTE;

// A participant bound to its suite.
struct Bound {
    const DDS_ParticipantHead *head = nullptr;
    DDS_ParticipantSecurity *security = nullptr;
    DDS_DomainParticipantTrustPlugins *trust = nullptr;
    DDS_TrustPluginSuite *suite = nullptr;
};

// False when the core participant has no DDS participant ("self" is
// logged) or the participant no suite.
bool bind(PRESParticipant *core, Bound *out);
// Whether the core participant has a DDS participant at all.
bool hasUserObject(PRESParticipant *core);

void *blockOf(DDS_TrustPluginSuite *suite, Block block);
inline void *slotOf(void *block, std::size_t offset) {
    void *word = nullptr;
    std::memcpy(&word, static_cast<char *>(block) + offset, sizeof word);
    return word;
}

// One row of the simple forwarders' table.
struct ForwarderRow {
    const char *method;
    Block block;
    std::size_t offset;
    const OVXLogMessageTemplate *failure;
    std::uint32_t level;
    const char *text;  // "...%s%s" or, with a word, "...%s...%s%s"
    const char *word;  // "DP", "DW", "DR" or NULL
    bool passWorker;   // the plug-in receives the worker before the exception
    bool optional;     // unset: the default result, no call, no log
    DDS_Boolean defaultResult;
    bool trueWithoutSuite;  // a participant never bound to plug-ins succeeds
};

void logRefusal(const ForwarderRow &row, const DDS_SecurityException &ex);

// Calls the row's operation with the block, args, the worker when the row
// passes it, and the exception; a refusal is logged.
template <const ForwarderRow &S, typename... P>
DDS_Boolean invoke(const Bound &b, REDAWorker *worker, P... args) {
    void *block = blockOf(b.suite, S.block);
    void *fn = slotOf(block, S.offset);
    if (fn == nullptr) {
        return S.optional ? S.defaultResult : DDS_BOOLEAN_FALSE;
    }
    DDS_SecurityException ex{};
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    if constexpr (S.passWorker) {
        ok = reinterpret_cast<DDS_Boolean (*)(void *, P..., REDAWorker *, DDS_SecurityException *)>(fn)(block, args...,
                                                                                                        worker, &ex);
    } else {
        (void)worker;
        ok = reinterpret_cast<DDS_Boolean (*)(void *, P..., DDS_SecurityException *)>(fn)(block, args..., &ex);
    }
    if (!ok) {
        logRefusal(S, ex);
    }
    return ok;
}

// The core's arguments passed through in order.
template <const ForwarderRow &S, typename... A>
DDS_Boolean forwardPlain(PRESParticipant *participant, A... args, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return S.trueWithoutSuite ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return invoke<S, A...>(b, worker, args...);
}

inline DDS_ParticipantGenericMessage *asMessage(void *m) { return static_cast<DDS_ParticipantGenericMessage *>(m); }

// The message's first token; NULL for no message or no token.
DDS_DataHolder *firstToken(void *message);
// The secure channel's messages, as the forwarders take and give them: a
// message of kind from the channel's pool (NULL without a pool), and back.
DDS_ParticipantGenericMessage *takeMessage(const Bound &b, DDS_Long kind, REDAWorker *worker);
void giveMessage(const Bound &b, DDS_Long kind, DDS_ParticipantGenericMessage *m, REDAWorker *worker);

inline DDS_DataHolderSeq *tokensOf(void *message) {
    return message != nullptr ? &static_cast<DDS_ParticipantGenericMessage *>(message)->message_data : nullptr;
}

// A generic message in second place: the plug-in receives its tokens.
template <const ForwarderRow &S, typename... Rest>
DDS_Boolean forwardTokens(PRESParticipant *participant, void *a1, void *message, Rest... rest, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    return invoke<S, void *, DDS_DataHolderSeq *, Rest...>(b, worker, a1, tokensOf(message), rest...);
}

// The first two swapped, the message's tokens third.
template <const ForwarderRow &S>
DDS_Boolean forwardSwappedTokens(PRESParticipant *participant, void *a1, void *a2, void *message, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    return invoke<S, void *, void *, DDS_DataHolderSeq *>(b, worker, a2, a1, tokensOf(message));
}

}  // namespace ddssecurity
