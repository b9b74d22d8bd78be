// What an outside discovery plug-in calls to feed discovery by hand: its
// cookies, and the remote participants, writers and readers it asserts or
// withdraws. Each operation checks its arguments, converts them into the
// core's forms on the stack, obtains the calling thread's worker from the
// factory kept with the plug-in, and hands them to the plug-in's core
// object (core/disc/PluginManager.h), which keeps nothing of the caller's.
//
// The operations take no lock of their own and may be called from any
// thread, a plug-in slot included.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/disc/PluginManager.h"
#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_discovery_plugin.h"
#include "src/builtin/BuiltinTopicKey.h"
#include "src/domain/ParticipantAccess.h"
#include "src/ext/EndpointSampleConversion.h"
#include "src/ext/ExtLog.h"
#include "src/runtime/DomainParticipantGlobals.h"

namespace {

using ddsext::kSubmodule;
using Handle = KLUV_Discovery_PluginHandle;
using Cookie = KLUV_Discovery_CookieHandle;
using Change = KLUV_Discovery_ChangeInfo;

// The public handle is the core object's address under another type, so the cast neither looks
// anything up nor checks anything. Callers test the handle for NULL beforehand.
DISCDiscoveryPlugin *pluginOf(Handle handle) { return reinterpret_cast<DISCDiscoveryPlugin *>(handle); }

// The first NULL argument is logged; false then.
bool nonNull(const char *method, std::initializer_list<std::pair<const void *, const char *>> checks) {
    // Checks run in the order listed, so with several NULL arguments only the first is reported.
    // The list holds bare pointers and nothing is dereferenced, which lets callers run it before
    // touching any argument.
    for (const auto &check : checks) {
        if (check.first == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, check.second);
            return false;
        }
    }
    return true;
}

// The calling thread's worker, from the factory stored with the plug-in at
// its registration; NULL (logged).
REDAWorker *workerOf(Handle handle, const char *method) {
    // User data is untyped, so this cast relies on the registration having stored a factory there
    // and nothing else.
    auto *factory = static_cast<DDS_DomainParticipantFactory *>(DISCDiscoveryPlugin_getUserData(pluginOf(handle)));
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    // The worker belongs to the calling thread, so it is fetched anew for each operation and must
    // not be cached in the plug-in or handed to another thread.
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "worker");
    }
    // May be NULL at this point, already logged; callers only have to turn it into their error
    // result.
    return worker;
}

// Converts the optional change information. The core calls in this file always receive a valid
// DISCChangeInfo, even when the caller passed NULL.
DISCChangeInfo changeOf(const Change *change) {
    // Zero-filled first, so a NULL change yields an all-zero identifier and timestamp instead of
    // indeterminate bytes.
    DISCChangeInfo out{};
    if (change != nullptr) {
        // The byte count comes from the core's array, so the public identifier must be at least
        // that long.
        std::memcpy(out.identifier, change->identifier, sizeof out.identifier);
        // The public time is not copied bytewise because the core keeps time in NTP form.
        DDS_Time_to_ntp_time(&change->timestamp, &out.timestamp);
    }
    return out;
}

// Copies the cookie's bytes into the core's type. The pointer is dereferenced without a test, so
// callers run nonNull first.
DISCCookieValue cookieOf(const KLUV_Discovery_CookieValue *value) {
    DISCCookieValue out{};
    std::memcpy(out.value, value->value, sizeof out.value);
    return out;
}

// Turns a public topic key into the GUID by which the core identifies an entity. The key must be
// non-NULL, which withdrawByKey checks before calling.
MIGRtpsGuid guidOf(const DDS_BuiltinTopicKey_t *key) {
    MIGRtpsGuid guid{};
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(key, &guid);
    return guid;
}

// Folds a core success flag into a return code. The bad parameter code never comes from here; the
// argument checks return it before any core call.
DDS_ReturnCode_t resultOf(bool ok) { return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; }

// The shape of every operation but the assertions: the worker, then the
// core call.
template <typename Call>
DDS_ReturnCode_t forward(Handle handle, const char *method, Call call) {
    // Fetched before the core call, so a missing worker returns an error with nothing changed in
    // the core.
    REDAWorker *worker = workerOf(handle, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The core call needs somewhere to put a reason, but these operations do not pass it on: a
    // failed call gives the plain error code. Only the participant assertion looks at its reason.
    std::uint32_t reason = 0;
    return resultOf(call(pluginOf(handle), &reason, worker));
}

// Common body of the participant and endpoint forms. The core call is not told which of them was
// used; only the method name in the log differs.
DDS_ReturnCode_t assertCookie(Handle handle, Cookie cookie, const KLUV_Discovery_CookieValue *value,
                              const char *method) {
    if (!nonNull(method, {{handle, "plugin_handle must be non-NULL"},
                          {cookie, "cookie_handle must be non-NULL"},
                          {value, "cookie_value must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The copy lives on this stack frame and the lambda captures it by reference. That holds
    // because forward runs the lambda before returning and does not store it.
    const DISCCookieValue copy = cookieOf(value);
    return forward(handle, method, [&](DISCDiscoveryPlugin *p, std::uint32_t *reason, REDAWorker *worker) {
        return DISCDiscoveryPlugin_assertCookie(p, reason, cookie, &copy, worker);
    });
}

// Removes by handle, so there is no value to convert and the cookie handle goes to the core as
// given.
DDS_ReturnCode_t removeCookie(Handle handle, Cookie cookie, const char *method) {
    if (!nonNull(method, {{handle, "plugin must be non-NULL"}, {cookie, "cookie_handle must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return forward(handle, method, [&](DISCDiscoveryPlugin *p, std::uint32_t *reason, REDAWorker *worker) {
        return DISCDiscoveryPlugin_removeCookie(p, reason, cookie, worker);
    });
}

// For callers that hold the cookie's value but not its handle. The value is converted just as in
// assertCookie, so both present the same bytes to the core.
DDS_ReturnCode_t removeCookieByValue(Handle handle, const KLUV_Discovery_CookieValue *value, const char *method) {
    if (!nonNull(method, {{handle, "plugin_handle must be non-NULL"}, {value, "cookie_value must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DISCCookieValue copy = cookieOf(value);
    return forward(handle, method, [&](DISCDiscoveryPlugin *p, std::uint32_t *reason, REDAWorker *worker) {
        return DISCDiscoveryPlugin_removeCookieByValue(p, reason, &copy, worker);
    });
}

// Unregistering or removing one entity by its key; keyCheck is the key's
// NULL message, extra an argument that must be set but takes no part.
DDS_ReturnCode_t withdrawByKey(Handle handle, DISCHandEntityKind kind, const DDS_BuiltinTopicKey_t *key,
                               const Change *change, const char *keyCheck, const char *method,
                               std::pair<const void *, const char *> extra = {"", ""}) {
    // The default for extra is the address of a string literal, which is never NULL, so the check
    // passes when a caller has no additional argument. A supplied extra is tested after the handle
    // and before the key.
    if (!nonNull(method, {{handle, "plugin_handle must be non-NULL"}, extra, {key, keyCheck}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Conversion has to wait until the check above has passed, since guidOf reads through the key.
    // The change may be NULL and needs no check.
    const MIGRtpsGuid guid = guidOf(key);
    const DISCChangeInfo info = changeOf(change);
    return forward(handle, method, [&](DISCDiscoveryPlugin *p, std::uint32_t *reason, REDAWorker *worker) {
        // The core takes a GUID or a cookie to select what is withdrawn. Here the cookie is NULL;
        // withdrawByCookie makes the opposite choice.
        return DISCDiscoveryPlugin_withdrawRemote(p, reason, kind, &guid, nullptr, &info, worker);
    });
}

// Withdraws by cookie instead of by key, so one call can cover several entities of the given kind.
// The handle's message is a parameter because the public functions name that argument differently.
DDS_ReturnCode_t withdrawByCookie(Handle handle, DISCHandEntityKind kind, Cookie cookie, const Change *change,
                                  const char *handleCheck, const char *method) {
    if (!nonNull(method, {{handle, handleCheck}, {cookie, "cookie_handle must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DISCChangeInfo info = changeOf(change);
    return forward(handle, method, [&](DISCDiscoveryPlugin *p, std::uint32_t *reason, REDAWorker *worker) {
        // The NULL GUID leaves the cookie as the only selector, while kind still limits the
        // withdrawal to participants, writers or readers.
        return DISCDiscoveryPlugin_withdrawRemote(p, reason, kind, nullptr, cookie, &info, worker);
    });
}

// The publish/subscribe service of the participant the plug-in serves.
PRESPsService *serviceOf(Handle handle) {
    // The path runs from the plug-in to its core participant, then to the public participant
    // stored as that one's user object, and finally to the service. A NULL at either of the first
    // two steps gives NULL without logging.
    PRESParticipant *core = DISCDiscoveryPlugin_getParticipant(pluginOf(handle));
    auto *participant =
        core != nullptr ? static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(core)) : nullptr;
    return participant != nullptr ? DDS_ParticipantHead_of(participant)->ps_service : nullptr;
}

// The unicast locators a sample gives its endpoint (at most what a core
// list holds).
std::vector<OVXNetioLocator> locatorsOf(const DDS_LocatorSeq &seq) {
    std::vector<OVXNetioLocator> out;
    const DDS_Long n = DDS_LocatorSeq_get_length(&seq);
    // Stops at the sequence's length or the core's limit, whichever is smaller. A sample with two
    // locators more than the limit loses its last two, silently and without failing the assertion.
    for (DDS_Long i = 0; i < n && i < PRES_LOCATOR_LIST_MAX_LENGTH; ++i) {
        const DDS_Locator_t *l = DDS_LocatorSeq_get_reference(&seq, i);
        OVXNetioLocator locator{};
        locator.kind = l->kind;
        locator.port = l->port;
        // The size is that of the core's address field, so the public address must provide at
        // least as many bytes.
        std::memcpy(locator.address, l->address, sizeof locator.address);
        out.push_back(locator);
    }
    return out;
}

// What differs between the two endpoint assertions.
template <typename Sample>
struct EndpointKind;

// Supplies the writer side of assertEndpoint: its log texts, its conversion pair and its order of
// steps. The template is only declared in general, so using another sample type fails to compile.
template <>
struct EndpointKind<DDS_PublicationBuiltinTopicData> {
    static constexpr const char *kMethod = "KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter";
    static constexpr const char *kHandleCheck = "discovered_by must be non-NULL";
    static constexpr const char *kSampleCheck = "remote_datawriter must be non-NULL";
    // A writer's sample is converted before the worker is looked for.
    static constexpr bool kConvertFirst = true;
    static DDS_Boolean convert(const DDS_PublicationBuiltinTopicData *s, PRESPsRemoteEndpointRecord *r) {
        return DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(s, r);
    }
    // Counterpart of convert: frees what the conversion allocated inside the record, not the
    // record itself, which is on the caller's stack.
    static void release(PRESPsRemoteEndpointRecord *r) {
        DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(r);
    }
};

// The reader side, with the same members as the writer's so that assertEndpoint can use either one
// unchanged.
template <>
struct EndpointKind<DDS_SubscriptionBuiltinTopicData> {
    static constexpr const char *kMethod = "KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader";
    static constexpr const char *kHandleCheck = "plugin_handle must be non-NULL";
    static constexpr const char *kSampleCheck = "remote_datareader_data must be non-NULL";
    // A reader's worker is looked for first, so without a worker the sample is never converted.
    // For a writer with both a bad sample and no worker, the conversion failure comes first and
    // the worker is not looked for.
    static constexpr bool kConvertFirst = false;
    static DDS_Boolean convert(const DDS_SubscriptionBuiltinTopicData *s, PRESPsRemoteEndpointRecord *r) {
        return DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(s, r);
    }
    static void release(PRESPsRemoteEndpointRecord *r) {
        DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(r);
    }
};

// Asserts one remote writer or reader. The sample type selects the EndpointKind, and ok carries
// the outcome through the steps: once it is false, later conversions, worker lookups and the core
// call are skipped, and control falls through to the release.
template <typename Sample>
DDS_ReturnCode_t assertEndpoint(Handle handle, const Sample *sample, const Change *change, Cookie cookie) {
    using Kind = EndpointKind<Sample>;
    const char *method = Kind::kMethod;
    // A NULL argument here is an error, not a bad parameter.
    if (!nonNull(method, {{handle, Kind::kHandleCheck}, {sample, Kind::kSampleCheck}})) {
        return DDS_RETCODE_ERROR;
    }
    PRESPsRemoteEndpointRecord record;
    REDAWorker *worker = nullptr;
    bool ok = true;
    // Exactly one of the two worker lookups applies to a given kind. Whichever it is, worker is
    // non-NULL if ok is still true at the core call.
    if (!Kind::kConvertFirst) {
        worker = workerOf(handle, method);
        ok = worker != nullptr;
    }
    // The short circuit matters: for a reader without a worker, ok is already false and convert is
    // not called.
    ok = ok && Kind::convert(sample, &record);
    const DISCChangeInfo info = changeOf(change);
    if (ok && Kind::kConvertFirst) {
        worker = workerOf(handle, method);
        ok = worker != nullptr;
    }
    if (ok) {
        std::uint32_t reason = 0;
        // Read from the public sample rather than from the converted record. The vector must stay
        // alive until the core call returns, because the call gets a pointer into it.
        const std::vector<OVXNetioLocator> locators = locatorsOf(sample->unicast_locators);
        // An empty list is passed as NULL with a count of 0, so the core never gets a non-NULL
        // pointer to no elements.
        ok = DISCDiscoveryPlugin_assertRemoteEndpoint(pluginOf(handle), &reason, serviceOf(handle), &record,
                                                      locators.empty() ? nullptr : locators.data(),
                                                      static_cast<DDS_Long>(locators.size()), &info, cookie, worker);
    }
    // Needed after success as well as after a refusal, since the core keeps nothing of the record
    // and its buffers remain this function's to free.
    Kind::release(&record);
    return resultOf(ok);
}

}  // namespace

// ---- Participant discovery plug-ins ----------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_assert_cookie(
    Handle plugin_handle, Cookie cookie_handle, const KLUV_Discovery_CookieValue *cookie_value) {
    return assertCookie(plugin_handle, cookie_handle, cookie_value,
                        "KLUV_Discovery_ParticipantPluginSupport_assert_cookie");
}

// The endpoint family has a twin of this function with the same behaviour, so a change to
// removeCookie affects both.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_cookie(Handle plugin,
                                                                                            Cookie cookie_handle) {
    return removeCookie(plugin, cookie_handle, "KLUV_Discovery_ParticipantPluginSupport_remove_cookie");
}

extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_cookie_by_value(
    Handle plugin_handle, const KLUV_Discovery_CookieValue *cookie_value) {
    return removeCookieByValue(plugin_handle, cookie_value,
                               "KLUV_Discovery_ParticipantPluginSupport_remove_cookie_by_value");
}

// Does not use forward, because it has a record to release on the way out and tells two kinds of
// failure apart by the core's reason.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(
    Handle plugin_handle, const DDS_ParticipantBuiltinTopicData *remote_participant_data, const Change *change_info,
    Cookie cookie_handle) {
    static const char *const METHOD_NAME = "KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant";
    // A NULL argument here is an error, not a bad parameter.
    if (!nonNull(METHOD_NAME, {{plugin_handle, "plugin_handle must be non-NULL"},
                               {remote_participant_data, "remote_participant_data must be non-NULL"}})) {
        return DDS_RETCODE_ERROR;
    }
    // Both structures are zero-filled, so the release at the end finds defined contents even when
    // no conversion took place.
    DISCParticipantParameter parameter{};
    DISCParticipantRecord record{};
    // The record only points to its parameter block, so parameter has to outlive each use of
    // record, the release included. The link must be in place before the conversion receives the
    // record.
    record.parameter = &parameter;
    REDAWorker *worker = workerOf(plugin_handle, METHOD_NAME);
    // Evaluated left to right: without a worker the conversion does not run, and ok is false.
    bool ok =
        worker != nullptr && DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(remote_participant_data, &record);
    // Starts at 0 and is handed only to the core call, so a missing worker or a failed conversion
    // leaves it 0.
    std::uint32_t reason = 0;
    if (ok) {
        const DISCChangeInfo info = changeOf(change_info);
        ok = DISCDiscoveryPlugin_assertRemoteParticipant(pluginOf(plugin_handle), &reason, &record, &info,
                                                         cookie_handle, worker);
    }
    // Reached on each path past the argument check. It must follow the core call, which still
    // reads the record's buffers.
    DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&record);
    if (ok) {
        return DDS_RETCODE_OK;
    }
    // A nonzero reason means the core itself turned the participant down, reported as unsupported.
    // A failure with reason 0, such as a missing worker, is a plain error.
    return reason != 0 ? DDS_RETCODE_UNSUPPORTED : DDS_RETCODE_ERROR;
}

// A NULL key gives the bad parameter code here, whereas a NULL sample in the assertion gives the
// error code; callers that compare codes depend on the difference.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participant(
    Handle plugin_handle, const DDS_BuiltinTopicKey_t *remote_participant_key, const Change *change_info) {
    return withdrawByKey(plugin_handle, DISC_HAND_PARTICIPANT, remote_participant_key, change_info,
                         "remote_participant_key must be non-NULL",
                         "KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participant");
}

// Both handles must be set, but plugin_handle alone supplies the worker and the core object.
// discovered_by goes in as the extra argument, so it is checked and then ignored.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_remote_participant(
    Handle plugin_handle, Handle discovered_by, const DDS_BuiltinTopicKey_t *remote_participant_key,
    const Change *change_info) {
    return withdrawByKey(plugin_handle, DISC_HAND_PARTICIPANT, remote_participant_key, change_info,
                         "remote_participant_key must be non-NULL",
                         "KLUV_Discovery_ParticipantPluginSupport_remove_remote_participant",
                         {discovered_by, "discovered_by must be non-NULL"});
}

// Here discovered_by is the plug-in handle that does the work, unlike in
// remove_remote_participant, where the argument of that name is only checked.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie(
    Handle discovered_by, Cookie cookie_handle, const Change *change_info) {
    return withdrawByCookie(discovered_by, DISC_HAND_PARTICIPANT, cookie_handle, change_info,
                            "discovered_by must be non-NULL",
                            "KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie");
}

// Makes the same core call as the unregister form above; only the method name in the log differs.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(
    Handle discovered_by, Cookie cookie_handle, const Change *change_info) {
    return withdrawByCookie(discovered_by, DISC_HAND_PARTICIPANT, cookie_handle, change_info,
                            "discovered_by must be non-NULL",
                            "KLUV_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie");
}

// ---- Endpoint discovery plug-ins -------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_cookie(
    Handle plugin_handle, Cookie cookie_handle, const KLUV_Discovery_CookieValue *cookie_value) {
    return assertCookie(plugin_handle, cookie_handle, cookie_value,
                        "KLUV_Discovery_EndpointPluginSupport_assert_cookie");
}

extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_cookie(Handle plugin,
                                                                                         Cookie cookie_handle) {
    return removeCookie(plugin, cookie_handle, "KLUV_Discovery_EndpointPluginSupport_remove_cookie");
}

extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value(
    Handle plugin_handle, const KLUV_Discovery_CookieValue *cookie_value) {
    return removeCookieByValue(plugin_handle, cookie_value,
                               "KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value");
}

// The sample's type alone selects the reader variant of assertEndpoint, which fetches the worker
// before converting.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(
    Handle plugin_handle, const DDS_SubscriptionBuiltinTopicData *remote_datareader_data, const Change *change_info,
    Cookie cookie_handle) {
    return assertEndpoint(plugin_handle, remote_datareader_data, change_info, cookie_handle);
}

// Takes the writer variant, which converts before fetching the worker. The first argument is the
// plug-in handle in spite of its different name, and the log text follows that name.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter(
    Handle discovered_by, const DDS_PublicationBuiltinTopicData *remote_datawriter, const Change *change_info,
    Cookie cookie_handle) {
    return assertEndpoint(discovered_by, remote_datawriter, change_info, cookie_handle);
}

// Unregistering and removing a remote endpoint are the same here: both
// withdraw what was asserted, by key or by the cookie it was asserted under.
#define KLUV_ENDPOINT_WITHDRAW_BY_KEY(OP, ENDPOINT, KIND)                                                        \
    extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_##OP##_remote_##ENDPOINT(         \
        Handle plugin_handle, const DDS_BuiltinTopicKey_t *remote_##ENDPOINT##_key, const Change *change_info) { \
        return withdrawByKey(plugin_handle, KIND, remote_##ENDPOINT##_key, change_info,                          \
                             "remote_" #ENDPOINT "_key must be non-NULL",                                        \
                             "KLUV_Discovery_EndpointPluginSupport_" #OP "_remote_" #ENDPOINT);                  \
    }
// Adds an s to the endpoint's name, since a cookie may cover several. With remove and datareader
// the function is KLUV_Discovery_EndpointPluginSupport_remove_remote_datareaders_by_cookie, and
// the log text is built from the same pieces so that the two cannot drift apart.
#define KLUV_ENDPOINT_WITHDRAW_BY_COOKIE(OP, ENDPOINT, KIND)                                                          \
    extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_##OP##_remote_##ENDPOINT##s_by_cookie( \
        Handle plugin_handle, Cookie cookie_handle, const Change *change_info) {                                      \
        return withdrawByCookie(plugin_handle, KIND, cookie_handle, change_info, "plugin_handle must be non-NULL",    \
                                "KLUV_Discovery_EndpointPluginSupport_" #OP "_remote_" #ENDPOINT "s_by_cookie");      \
    }
// Produces four functions for one operation: reader and writer, each by key and by cookie. The
// endpoint's name and its kind are paired here by hand and must match, because nothing else ties
// datareader to DISC_HAND_READER.
#define KLUV_ENDPOINT_WITHDRAW(OP)                                     \
    KLUV_ENDPOINT_WITHDRAW_BY_KEY(OP, datareader, DISC_HAND_READER)    \
    KLUV_ENDPOINT_WITHDRAW_BY_KEY(OP, datawriter, DISC_HAND_WRITER)    \
    KLUV_ENDPOINT_WITHDRAW_BY_COOKIE(OP, datareader, DISC_HAND_READER) \
    KLUV_ENDPOINT_WITHDRAW_BY_COOKIE(OP, datawriter, DISC_HAND_WRITER)
// These two uses define eight exported functions, whose names appear nowhere in full; a search for
// one has to look for its parts. The helper macros are dropped right after use.
KLUV_ENDPOINT_WITHDRAW(unregister)
KLUV_ENDPOINT_WITHDRAW(remove)
#undef KLUV_ENDPOINT_WITHDRAW
#undef KLUV_ENDPOINT_WITHDRAW_BY_COOKIE
#undef KLUV_ENDPOINT_WITHDRAW_BY_KEY
