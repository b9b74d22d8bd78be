// Loading, validating and releasing the security plug-in suite; the
// plug-in properties; returning the local handles; protection overheads;
// the status callbacks the plug-in library calls.
#include "src/security/TrustPlugins.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/StrToPtr.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/participant/Participant.h"
#include "src/infrastructure/entity/ParticipantHead.h"

using ddssecurity::kSubmodule;
using ddssecurity::logAt;

namespace {

// Kept at namespace scope because the lambda inside the loading method and its direct log calls
// all report under this one method name.
constexpr const char *kInitialize = "DDS_DomainParticipantTrustPlugins_initialize";
// The value of this property is itself a prefix for further lookups. With the value "abc", the
// loader goes on to read "abc.create_function_ptr", or else "abc.library" and
// "abc.create_function".
constexpr const char *kLoadProperty = "com.ovx.serv.load_plugin";

// Adds a property unless one of that name is there already.
bool addNew(DDS_PropertyQosPolicy *policy, const char *name, const char *value) {
    // A duplicate name counts as a failure here, so a caller that wants to keep an existing value
    // must look it up first, as the loader does for property_validation_action.
    return DDS_PropertyQosPolicyHelper_add_property(policy, name, value, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
}

// Checks each named slot; every missing one is logged.
struct SlotCheck {
    const char *name;
    const void *value;
    bool lineBreak;
};

// There is no early return, so one call reports every missing slot and a broken plug-in can be
// corrected in one go. The count must be the true array length, and an empty table passes.
bool checkSlots(const SlotCheck *checks, std::size_t count, const char *method) {
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (checks[i].value == nullptr) {
            // Both branches of the choice are complete format strings with a single %s for the
            // slot name. They differ only in the trailing line break, which SLOT asks for and
            // SLOT_NB leaves out.
            logAt(OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                  checks[i].lineBreak ? "Trust plugins %s function is not set.\n"
                                      : "Trust plugins %s function is not set.",
                  checks[i].name);
            ok = false;
        }
    }
    return ok;
}

// The member name is used both as text and as the field to read, so the logged name cannot drift
// from the slot tested. The cast reduces function pointers of different types to one that can
// share a table. The block pointer is dereferenced while the table is built, so it must not be
// null.
#define SLOT(block, name) \
    SlotCheck { #name, reinterpret_cast < const void *>((block)->name), true }
#define SLOT_NB(block, name) \
    SlotCheck { #name, reinterpret_cast < const void *>((block)->name), false }

}  // namespace

// ---- Validation ------------------------------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_checkLoggingValidity(const DDS_TrustLoggingPlugin *b, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_checkLoggingValidity";
    // This check has its own table of whole sentences because the delete_function message does not
    // repeat the word "function", which the shared format would add.
    struct Named {
        const void *slot;
        const char *text;
    };
    const Named named[] = {
        {reinterpret_cast<const void *>(b->log), "Trust plugins log function is not set."},
        {reinterpret_cast<const void *>(b->set_domain_participant),
         "Trust plugins set_domain_participant function is not set."},
        {reinterpret_cast<const void *>(b->delete_function), "Trust plugins delete_function is not set."}};
    bool ok = true;
    for (const Named &n : named) {
        if (n.slot == nullptr) {
            // The finished sentence is passed as an argument to "%s", so it is never interpreted
            // as a format string.
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s", n.text);
            ok = false;
        }
    }
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(const DDS_TrustAuthenticationPlugin *b,
                                                                   REDAWorker *) {
    // Table order is log order. The get_domain_participant slot is not listed, which is why
    // onStatusChanged tests it for itself before calling it.
    const SlotCheck checks[] = {SLOT(b, begin_handshake_request),
                                SLOT(b, begin_handshake_reply),
                                SLOT(b, process_handshake),
                                SLOT(b, return_handshake_message_token),
                                SLOT(b, get_authenticated_peer_credential_token),
                                SLOT(b, get_shared_secret),
                                SLOT(b, return_sharedsecret_handle),
                                SLOT(b, return_authenticated_peer_credential_token),
                                SLOT(b, return_handshake_handle),
                                SLOT(b, validate_local_identity),
                                SLOT(b, get_identity_token),
                                SLOT(b, set_permissions_credential_and_token),
                                SLOT(b, return_identity_token),
                                SLOT(b, return_identity_handle),
                                SLOT(b, validate_remote_identity),
                                SLOT(b, set_participant_sec_attributes),
                                SLOT(b, get_subject_name_string_from_subject_name_handle),
                                SLOT(b, get_subject_name_handle_from_subject_name_string),
                                SLOT(b, return_subject_name_handle),
                                SLOT(b, get_subject_name_handle_from_identity_handle),
                                SLOT(b, check_identity_matches_subject_name),
                                SLOT_NB(b, get_identity_credential_token),
                                SLOT_NB(b, get_identity_status_token),
                                SLOT_NB(b, set_remote_identity_credential_token),
                                SLOT_NB(b, set_remote_identity_status_token),
                                SLOT_NB(b, return_identity_credential_token),
                                SLOT_NB(b, return_identity_status_token),
                                SLOT_NB(b, set_property_qos),
                                SLOT_NB(b, validate_status)};
    return checkSlots(checks, sizeof checks / sizeof checks[0],
                      "DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity");
}

bool DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(const DDS_TrustAccessControlPlugin *b, REDAWorker *) {
    // A passing check lets later code call these slots without testing them, as
    // returnLocalParticipantSecurityHandles does with return_permission_handle. A callback that is
    // added to the plug-in struct and called unconditionally needs an entry here too, or its
    // absence goes unnoticed until the call.
    const SlotCheck checks[] = {SLOT(b, validate_local_permissions),
                                SLOT(b, return_permission_handle),
                                SLOT(b, check_create_participant),
                                SLOT(b, get_permissions_token),
                                SLOT(b, get_permissions_credential_token),
                                SLOT(b, return_permissions_token),
                                SLOT(b, return_permissions_credential_token),
                                SLOT(b, validate_remote_permissions),
                                SLOT(b, check_remote_participant),
                                SLOT(b, check_create_datawriter),
                                SLOT(b, check_create_datareader),
                                SLOT(b, check_create_topic),
                                SLOT(b, check_remote_datawriter),
                                SLOT(b, check_remote_datareader),
                                SLOT(b, check_local_datawriter_match),
                                SLOT(b, check_local_datareader_match),
                                SLOT(b, get_participant_sec_attributes),
                                SLOT(b, get_datawriter_sec_attributes),
                                SLOT(b, get_datareader_sec_attributes),
                                SLOT(b, return_participant_sec_attributes),
                                SLOT(b, return_datawriter_sec_attributes),
                                SLOT(b, return_datareader_sec_attributes),
                                SLOT(b, set_property_qos),
                                SLOT(b, set_remote_permissions_credential_token),
                                SLOT(b, validate_status)};
    return checkSlots(checks, sizeof checks / sizeof checks[0],
                      "DDS_DomainParticipantTrustPlugins_checkAccessControlValidity");
}

bool DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(const DDS_TrustInterceptorPlugin *b,
                                                                            REDAWorker *) {
    // These six slots are optional, but only as a group. They are kept out of the mandatory table
    // in checkInterceptorValidity, since listing them there would reject a plug-in that supports
    // none of them.
    const SlotCheck group[] = {
        SLOT(b, revise_local_entity_keys),         SLOT(b, create_local_key_revision_tokens),
        SLOT(b, set_remote_key_revision_tokens),   SLOT(b, activate_key_revision),
        SLOT(b, return_local_key_revision_tokens), SLOT(b, retransform_outgoing_serialized_data)};
    // Counting the filled slots separates the three cases: 0 means the feature is absent, 6 means
    // it is complete, and anything between is an error. With 4 of 6 set, the second loop names the
    // 2 empty ones and the method returns false.
    int set = 0;
    for (const SlotCheck &c : group) {
        set += c.value != nullptr ? 1 : 0;
    }
    const int total = static_cast<int>(sizeof group / sizeof group[0]);
    if (set == 0 || set == total) {
        return true;
    }
    for (const SlotCheck &c : group) {
        if (c.value == nullptr) {
            logAt(OVX_LOG_BIT_EXCEPTION, "DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent",
                  OVX_LOG_CONFIG_FAILURE_TEMPLATE, "Trust plugins '%s' function is not set.\n", c.name);
        }
    }
    return false;
}

bool DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(const DDS_TrustInterceptorPlugin *b,
                                                                REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_checkInterceptorValidity";
    // Only the mandatory slots belong in this table. The pre-unregister pair and the key revision
    // group are optional and are examined further down under their own rules.
    const SlotCheck checks[] = {SLOT(b, register_local_participant),
                                SLOT(b, unregister_participant),
                                SLOT(b, register_matched_remote_participant),
                                SLOT(b, register_local_datawriter),
                                SLOT(b, unregister_datawriter),
                                SLOT(b, register_local_datareader),
                                SLOT(b, unregister_datareader),
                                SLOT(b, register_matched_remote_datareader),
                                SLOT(b, register_matched_remote_datawriter),
                                SLOT(b, create_local_participant_interceptor_state),
                                SLOT(b, return_interceptor_state),
                                SLOT(b, set_remote_participant_interceptor_state),
                                SLOT(b, create_local_datawriter_interceptor_state),
                                SLOT(b, set_remote_datawriter_interceptor_state),
                                SLOT(b, create_local_datareader_interceptor_state),
                                SLOT(b, set_remote_datareader_interceptor_state),
                                SLOT(b, set_local_datawriter_interceptor_state),
                                SLOT(b, transform_outgoing_local_datawriter_interceptor_state),
                                SLOT(b, transform_incoming_local_datawriter_interceptor_state),
                                SLOT(b, transform_outgoing_rtps_message),
                                SLOT(b, transform_incoming_rtps_message),
                                SLOT(b, transform_outgoing_serialized_data),
                                SLOT(b, transform_incoming_serialized_data),
                                SLOT(b, get_transformed_outgoing_serialized_sample_size),
                                SLOT(b, transform_outgoing_datawriter_submessage),
                                SLOT(b, transform_outgoing_datareader_submessage),
                                SLOT(b, preprocess_interceptor_submsg)};
    bool ok = checkSlots(checks, sizeof checks / sizeof checks[0], METHOD_NAME);
    // The two messages whose wording differs from the rest.
    if (b->transform_incoming_datawriter_submessage == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
              "Trust plugins transform_incoming_datawriter_submessagefunction is not set.\n");
        ok = false;
    }
    const SlotCheck tail[] = {SLOT(b, transform_incoming_datareader_submessage), SLOT_NB(b, set_property_qos)};
    // The call stands to the left of && so that it runs even when an earlier check has failed.
    // With the operands swapped, short-circuiting would suppress the messages for these two slots.
    ok = checkSlots(tail, 2, METHOD_NAME) && ok;
    // The two pre-unregister callbacks may both be absent or both be present. If only the writer
    // one is set, the test below sees true against false and reports that preunregister_datareader
    // is not set while preunregister_datawriter is.
    const bool writer = b->preunregister_datawriter != nullptr;
    const bool reader = b->preunregister_datareader != nullptr;
    if (writer != reader) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "%s function is not set while %s is set. "
              "Both of them have to be either set or unset simultaneously.\n",
              writer ? "preunregister_datareader" : "preunregister_datawriter",
              writer ? "preunregister_datawriter" : "preunregister_datareader");
        ok = false;
    }
    // Again the call comes first, so the group check logs its findings whatever the result so far.
    ok = DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(b, worker) && ok;
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_checkValidity(const DDS_TrustPluginSuite *suite, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_checkValidity";
    bool ok = true;
    // A missing delete operation makes the suite invalid, but the checks carry on so that the log
    // is complete. The release method still has to cope with such a suite, because a rejected one
    // stays in the record until it is finalized.
    if (suite->delete_suite == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "%s trust plugins delete function is not set.\n", "DP");
        ok = false;
    }
    struct Block {
        bool valid;
        const char *text;
    };
    // Building this array runs all four block checks, in the order written, before the loop
    // starts. The log therefore shows the individual missing slots first and the summary line for
    // each invalid block after them. Each text keeps a %s that is filled with "DP" when it is
    // logged.
    const Block blocks[] = {
        {DDS_DomainParticipantTrustPlugins_checkLoggingValidity(&suite->logging, worker),
         "%s trust plugins' logging plugin is invalid.\n"},
        {DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(&suite->authentication, worker),
         "%s trust plugins' authentication plugin is invalid.\n"},
        {DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(&suite->access_control, worker),
         "%s trust plugins' access control plugin is invalid.\n"},
        {DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(&suite->interceptor, worker),
         "%s trust plugins' interceptor plugin is invalid.\n"}};
    for (const Block &b : blocks) {
        if (!b.valid) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, b.text, "DP");
            ok = false;
        }
    }
    return ok;
}

// ---- Properties --------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(const DDS_PropertyQosPolicy *source,
                                                                       DDS_PropertyQosPolicy *destination,
                                                                       const char *prefix, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_getTrustPluginsProperties";
    // The destination must already be initialized, because both steps write into the same
    // sequence. On failure it may hold part of the result; the caller still owns it and has to
    // finalize it, which the loader does through its fail lambda.
    DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(source, &destination->value, prefix,
                                                                                    DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "Properties without prefix %s for security plugin.", prefix);
        return rc;
    }
    // The second step adds the properties selected by "dds.sec." to those taken from the plug-in's
    // own prefix, so the suite receives both kinds in one set.
    rc = DDS_PropertyQosPolicyHelper_get_propertiesI(source, &destination->value, "dds.sec.", METHOD_NAME,
                                                     DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
              "\"%s\" prefix to the security properties.\n", "dds.sec.");
        return rc;
    }
    return DDS_RETCODE_OK;
}

// ---- Loading -----------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantQos *qos,
                                                              REDAWorkerFactory *workerFactory,
                                                              DDS_UnsignedLong workerKey, REDAWorker *worker) {
    // Cleared before anything can fail, so that each early return leaves a value that finalize can
    // interpret. From here on, whatever is stored in the record, library or suite, stays there on
    // failure and is not undone by this method. Finalize is the place that releases it.
    self->plugins = nullptr;
    const DDS_PropertyQosPolicy *props = &qos->property;
    const DDS_Property_t *load = DDS_PropertyQosPolicyHelper_lookup_property(props, kLoadProperty);
    if (load == nullptr || load->value == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, kInitialize, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Security Plugins.");
        return DDS_RETCODE_ERROR;
    }
    const char *p = load->value;
    // This leaves 128 characters beyond the prefix for a dot and a suffix, plus one for the
    // terminator. A 16-character prefix gives a capacity of 145, and "create_function_ptr" with
    // its dot needs only 36 of the 144 usable characters.
    const std::size_t capacity = std::strlen(p) + 129;
    std::string name;
    DDS_PropertyQosPolicy pluginProperties;
    DDS_PropertyQosPolicy_initialize(&pluginProperties);
    // Common exit for failures once the property set exists: log, finalize the set, return the
    // error. The format must consume exactly one string, so fixed texts are passed as the argument
    // of "%s". The argument must stay valid until the message is logged, which happens before the
    // set is released.
    auto fail = [&](const OVXLogMessageTemplate &t, const char *format, const char *arg) {
        logAt(OVX_LOG_BIT_EXCEPTION, kInitialize, t, format, arg);
        DDS_PropertyQosPolicy_finalize(&pluginProperties);
        return DDS_RETCODE_ERROR;
    };
    try {
        // Reserving here confines allocation failure to this one place, since the later
        // assignments stay within the reserved capacity.
        name.reserve(capacity);
    } catch (const std::bad_alloc &) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kInitialize, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                  "%s Security Plugins. Need %lu bytes.", "DP",
                                  static_cast<unsigned long>(capacity - 1));
        return DDS_RETCODE_ERROR;
    }
    // Builds "prefix.suffix" into the shared name string and leaves the string untouched when it
    // fails. Each success overwrites the previous name, so error messages that use it must be
    // issued before the next call.
    auto format = [&](const char *suffix) {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "%s.%s", p, suffix);
        // The count from snprintf excludes the terminator, so a result equal to the buffer size is
        // already truncated. The 512-byte buffer is the tighter limit: for "create_function_ptr",
        // which adds 20 characters with its dot, a prefix of 491 fits and one of 492 is refused.
        // Without this test a cut-off name would be looked up.
        if (n <= 0 || static_cast<std::size_t>(n) > capacity - 1 || static_cast<std::size_t>(n) >= sizeof buffer) {
            return false;
        }
        name.assign(buffer);
        return true;
    };
    DDS_TrustPluginSuiteCreateFunction create = nullptr;
    if (!format("create_function_ptr")) {
        return fail(OVX_LOG_FAILED_TO_COPY_TEMPLATE, "\"%s\".create_function_ptr property name.", p);
    }
    // A create function given as a pointer takes precedence over a library, and on that path no
    // library is opened. Its presence alone decides: a value that is null, cannot be parsed or
    // yields a null address is an error and does not fall back to the library properties.
    const DDS_Property_t *pointer = DDS_PropertyQosPolicyHelper_lookup_property(props, name.c_str());
    if (pointer != nullptr) {
        void *address = nullptr;
        if (pointer->value == nullptr || !OVXOsapiUtility_strtoptr(pointer->value, &address) || address == nullptr) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Security Plugins create function from property \"%s\".",
                        name.c_str());
        }
        create = reinterpret_cast<DDS_TrustPluginSuiteCreateFunction>(address);
    } else {
        if (!format("library")) {
            return fail(OVX_LOG_FAILED_TO_COPY_TEMPLATE, "\"%s\".library property name.", p);
        }
        const DDS_Property_t *library = DDS_PropertyQosPolicyHelper_lookup_property(props, name.c_str());
        if (library == nullptr || library->value == nullptr) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                        "Security Plugins library from property. Check that your Security Plugins prefix begins "
                        "with com.ovx.serv..");
        }
        // The handle goes straight into the record because the library must outlive this call: the
        // create function, and with it the suite's code, can live inside it. If a later step
        // fails, the library stays open until finalize closes it.
        self->library = OVXOsapiLibrary_open(library->value, 10);
        if (self->library == nullptr) {
            return fail(OVX_LOG_FAILED_TO_LOAD_TEMPLATE,
                        "Security Plugins library \"%s\" or one of its dependencies (e.g., OpenSSL).", library->value);
        }
        if (!format("create_function")) {
            return fail(OVX_LOG_FAILED_TO_COPY_TEMPLATE, "\"%s\".create_function property name.", p);
        }
        // By now the name holds "prefix.create_function". The value of that property is the symbol
        // to look for in the library just opened, so the library has to be open before the address
        // can be resolved.
        const DDS_Property_t *symbol = DDS_PropertyQosPolicyHelper_lookup_property(props, name.c_str());
        if (symbol == nullptr || symbol->value == nullptr) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Security Plugins create function from property \"%s\".",
                        name.c_str());
        }
        void *address = OVXOsapiLibrary_getSymbolAddress(self->library, symbol->value);
        if (address == nullptr) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Pointer to Security Plugins create function \"%s\".",
                        symbol->value);
        }
        create = reinterpret_cast<DDS_TrustPluginSuiteCreateFunction>(address);
    }
    // The suite gets a set of its own and not the participant's whole policy. It is filled before
    // the additions below, so values from the configuration are already present when those are
    // made.
    if (DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(props, &pluginProperties, p, worker) != DDS_RETCODE_OK) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Security plugins properties.");
    }
    // This property matches neither the plug-in's prefix nor "dds.sec.", so it is passed on
    // separately under a "dds.sec." name. When it is absent nothing is added, and that is not an
    // error.
    if (const DDS_Property_t *cds = DDS_PropertyQosPolicyHelper_lookup_property(props, "dds.participant.cds_name");
        cds != nullptr && !addNew(&pluginProperties, "dds.sec.dds.participant.cds_name", cds->value)) {
        return fail(OVX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "\"dds.sec.dds.participant.cds_name\" property.");
    }
    // The presence of the property is what sets the flag; its value is not examined here. When it
    // is absent the flag keeps whatever the record held before, so the record must come in with a
    // defined value.
    if (DDS_PropertyQosPolicyHelper_lookup_property(props, "dds.sec.crypto.rtps_psk_secret_passphrase") != nullptr) {
        self->isPreSharedKeyEnabled = DDS_BOOLEAN_TRUE;
    }
    char text[64];
    // Properties carry only strings, so the factory's address is handed over as text. The suite
    // receives a reference to the same factory, not a copy of it. The buffer is reused for the
    // worker key below, after this value has been added.
    std::snprintf(text, sizeof text, "%p", static_cast<void *>(workerFactory));
    if (!addNew(&pluginProperties, "internal_plugin_context.worker_factory", text)) {
        return fail(OVX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "internal_plugin_context.worker_factory property.");
    }
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(workerKey));
    if (!addNew(&pluginProperties, "internal_plugin_context.worker_tss_key", text)) {
        return fail(OVX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "internal_plugin_context.worker_tss_key property.");
    }
    DDS_Long action = 0;
    // The action is parsed from the participant's properties even if the suite's set already has
    // its own, so an unparsable value stops the loading in either case.
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, props)) {
        logAt(OVX_LOG_BIT_EXCEPTION, kInitialize, OVX_LOG_FAILED_TO_GET_TEMPLATE, "\"%s\" from %s QoS.",
              "property_validation_action", "DP");
        // The set is finalized by hand because this message takes two arguments, while the fail
        // lambda accepts one.
        DDS_PropertyQosPolicy_finalize(&pluginProperties);
        return DDS_RETCODE_ERROR;
    }
    // A value already in the suite's set wins, and only a missing one is filled in from the
    // participant's setting. The lookup is required, because adding over an existing name would be
    // treated as a failure.
    if (DDS_PropertyQosPolicyHelper_lookup_property(&pluginProperties, "property_validation_action") == nullptr) {
        // The parsed number is turned back into a name: -1 gives the warning action, 0 the
        // exception action, and any other value the skip action.
        const char *actionName = action == -1  ? "VALIDATION_ACTION_WARNING"
                                 : action == 0 ? "VALIDATION_ACTION_EXCEPTION"
                                               : "VALIDATION_ACTION_SKIP";
        if (!addNew(&pluginProperties, "property_validation_action", actionName)) {
            return fail(OVX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "\"property_validation_action\" property.");
        }
    }
    // The suite comes back through the first argument, and a pointer that is still null is the
    // sole sign of failure. The property set is a local that is finalized before this method
    // returns, so the suite must copy whatever it wants to keep from it.
    create(&self->plugins, &pluginProperties);
    if (self->plugins == nullptr) {
        return fail(OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "Security Plugins.");
    }
    // Validation comes right after creation, before other code can call through the suite's slots.
    // A suite that fails stays in the record, so finalize can still delete it if it has a delete
    // operation.
    if (!DDS_DomainParticipantTrustPlugins_checkValidity(self->plugins, worker)) {
        return fail(OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "%s Security Plugins.", "DP");
    }
    DDS_PropertyQosPolicy_finalize(&pluginProperties);
    return DDS_RETCODE_OK;
}

// ---- Release ------------------------------------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_finalize";
    bool ok = true;
    // Each pointer is cleared once its pool is freed, so a second finalize finds nothing to
    // release and returns true. The loop goes through the addresses of the fields because it has
    // to change the fields themselves.
    for (DDS_BuiltinTopicDataPool **pool : {&self->subscriptionPool, &self->publicationPool, &self->participantPool}) {
        if (*pool != nullptr) {
            OVXOsapiHeap_freeStructure(*pool);
            *pool = nullptr;
        }
    }
    if (self->plugins != nullptr) {
        // A suite without its delete operation cannot be deleted, yet the
        // record lets go of it: a finalized record holds nothing.
        if (self->plugins->delete_suite != nullptr && !self->plugins->delete_suite(self->plugins)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "trust plugins");
            ok = false;
        }
        self->plugins = nullptr;
    }
    // The library is closed after the suite is deleted, since delete_suite may be code inside that
    // library and would be gone once it is unloaded. A failed close is reported through the return
    // value, but the handle is dropped all the same.
    if (self->library != nullptr) {
        if (!OVXOsapiLibrary_close(self->library)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "dynamic library");
            ok = false;
        }
        self->library = nullptr;
    }
    return ok;
}

void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(DDS_DomainParticipantTrustPlugins *self,
                                                                             DDS_LocalParticipantSecurityHandles *h,
                                                                             REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles";
    DDS_TrustPluginSuite *s = self->plugins;
    // This must run before finalize, which clears the suite pointer. Without a suite there is
    // nothing to return the handles to, so they are left as they are.
    if (s == nullptr || h == nullptr) {
        return;
    }
    DDS_SecurityException ex{};
    // The handles go back in the reverse of the order in which DDS Security builds them:
    // permissions are validated for an identity, and the crypto registration refers to both.
    // Returning the identity first would pull it from under the other two.
    if (h->crypto != nullptr) {
        // The exception record is reset before each call, so that a message cannot show text left
        // over from an earlier failure.
        ex = {};
        if (!s->interceptor.unregister_participant(&s->interceptor, h->crypto, &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, "DP.%s%s\n",
                  ddssecurity::suffixLabel(ex), ddssecurity::suffixText(ex));
        }
        // Cleared even if the plug-in reported a failure, so a repeated call will not return the
        // same handle twice. The error appears only in the log, and the remaining handles are
        // still processed.
        h->crypto = nullptr;
    }
    if (h->permissions != nullptr) {
        ex = {};
        if (!s->access_control.return_permission_handle(&s->access_control, h->permissions, &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Permissions handle.%s%s\n",
                  ddssecurity::suffixLabel(ex), ddssecurity::suffixText(ex));
        }
        h->permissions = nullptr;
    }
    if (h->identity != nullptr) {
        ex = {};
        if (!s->authentication.return_identity_handle(&s->authentication, h->identity, &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity handle.%s%s\n",
                  ddssecurity::suffixLabel(ex), ddssecurity::suffixText(ex));
        }
        h->identity = nullptr;
    }
}

// ---- Overheads -----------------------------------------------------------------------------------

DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(const DDS_DomainParticipantQos *qos, const char *propertyName,
                                                       DDS_UnsignedLong baseOverhead, DDS_UnsignedLong macOverhead,
                                                       DDS_TrustInterceptorPlugin *block, int count,
                                                       const DDS_TrustOverheadFunction *functions) {
    constexpr std::uint64_t kLimit = 1000000;
    // The sum is taken in 64 bits, because two 32-bit values could wrap around and slip under the
    // limit. It is the fallback when neither the property nor a plug-in function supplies a
    // number.
    std::uint64_t overhead = static_cast<std::uint64_t>(baseOverhead) + macOverhead;
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, propertyName);
    if (p != nullptr) {
        char *end = nullptr;
        errno = 0;
        const long value = p->value != nullptr ? std::strtol(p->value, &end, 10) : -1;
        // The whole string has to be a non-negative decimal number that fits a long. "64" is used
        // as 64, while "64k", an empty string or "-5" is ignored. In those cases the base plus MAC
        // sum stays in force and the plug-in functions are not consulted.
        if (p->value != nullptr && end != p->value && *end == '\0' && errno == 0 && value >= 0) {
            overhead = static_cast<std::uint64_t>(value);
        }
    } else {
        bool any = false;
        std::uint32_t largest = 0;
        for (int i = 0; i < count; ++i) {
            if (functions[i] != nullptr) {
                DDS_SecurityException ex{};
                // The functions are asked with a null handle, and the returned size is used
                // without looking at the exception record. Entries in the table may be null and
                // are skipped.
                const std::uint32_t size = functions[i](block, nullptr, &ex);
                // The largest answer is kept so that the reserve covers each function. Once any
                // function has answered, its figure replaces the fallback even if it is smaller:
                // with a base of 20, a MAC of 16 and an answer of 24, the overhead is 24 and not
                // 36.
                largest = any ? std::max(largest, size) : size;
                any = true;
            }
        }
        if (any) {
            overhead = largest;
        }
    }
    // Exactly 1000000 is still accepted. A result of -1 signals the error, so callers must test
    // for it before using the value as a size.
    if (overhead > kLimit) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "DDS_DomainParticipantTrustPlugins_getOverhead",
                                  OVX_LOG_FAILURE_TEMPLATE, "overhead exceeds %u bytes.\n",
                                  static_cast<unsigned>(kLimit));
        return -1;
    }
    // Rounds up to a multiple of 4: 37 becomes 40, and 40 stays 40. The limit is itself a multiple
    // of 4, so rounding cannot push the result past it, and it fits the signed return type.
    return static_cast<DDS_Long>((overhead + 3) / 4 * 4);
}

// ---- Status callbacks -------------------------------------------------------------------------------

namespace {

template <typename Block>
void onStatusChanged(Block *block, DDS_SecurityHandle handle, DDS_UnsignedLong kind, const char *method,
                     const char *who, bool (*coreCall)(PRESParticipant *, void *, DDS_UnsignedLong, REDAWorker *)) {
    // The call comes from the plug-in and returns nothing, so each failed step is logged and ends
    // the call. The tests follow the chain from plug-in to participant to worker to core, as each
    // step dereferences what the one before it produced.
    if (block == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "plugin");
        return;
    }
    if (block->get_domain_participant == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
              "Trust plugins get_domain_participant function is not set");
        return;
    }
    DDS_DomainParticipantImpl *participant = block->get_domain_participant(block);
    if (participant == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "DDS participant from %s plugin", who);
        return;
    }
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(head->globals);
    if (worker == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "worker from %s plugin", who);
        return;
    }
    // Declared as a local so that its entries stay on the activity context until this function
    // returns, which covers the messages below and the core call. The destructor takes them off on
    // each path.
    ddssecurity::SecurityActivity activity(true, "ON SECURE STATUS CHANGE");
    PRESParticipant *core = head->core;
    if (core == nullptr) {
        logAt(OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
              "presentation participant from DDS participant");
        return;
    }
    if (!coreCall(core, handle, kind, worker)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILURE_TEMPLATE, "change security status");
    }
}

// The core keeps no per-handle status yet: a change is accepted.
bool statusChanged(PRESParticipant *participant, void *, DDS_UnsignedLong, REDAWorker *) {
    return participant != nullptr;
}

}  // namespace

// C linkage gives the callback a plain, unmangled name that a separately built plug-in library can
// link to. It and the authentication callback add only their own names for the log and share all
// the logic.
extern "C" DDS_C_API void DDS_DomainParticipantTrustPlugins_access_control_on_status_changed(
    DDS_TrustAccessControlPlugin *block, DDS_SecurityHandle handle, DDS_UnsignedLong status_kind) {
    onStatusChanged(block, handle, status_kind, "DDS_DomainParticipantTrustPlugins_access_control_on_status_changed",
                    "access control", statusChanged);
}

extern "C" DDS_C_API void DDS_DomainParticipantTrustPlugins_auth_on_status_changed(DDS_TrustAuthenticationPlugin *block,
                                                                                   DDS_SecurityHandle handle,
                                                                                   DDS_UnsignedLong status_kind) {
    onStatusChanged(block, handle, status_kind, "DDS_DomainParticipantTrustPlugins_auth_on_status_changed",
                    "authentication", statusChanged);
}

// ---- Shared helpers -------------------------------------------------------------------------------------

namespace ddssecurity {

SecurityActivity::SecurityActivity(bool mark, const char *label, const char *param)
    : context_(OVXOsapiContextSupport_getContext()), savedCategories_(0), marked_(mark), pushed_(0) {
    auto *c = static_cast<OVXOsapiActivityContext *>(context_);
    if (c == nullptr) {
        return;
    }
    // All category bits are saved before the mark is set. With nested objects, the inner one saves
    // a value that already contains the mark and puts it back, and the outermost one restores the
    // original state.
    savedCategories_ = c->categories;
    if (mark) {
        c->categories |= 0x2u;
    }
    // Room for both entries is required before the first is pushed, so a nearly full context gets
    // neither instead of a "DP" without its label. With a maximum depth of M, a depth of M-2 is
    // accepted and M-1 is not.
    if (label != nullptr && c->depth >= 0 && c->depth + 2 <= OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH) {
        if (OVXOsapiActivityContext_push(c, 0, "DP")) {
            // Only successful pushes are counted. If the label cannot be pushed, the count is 1
            // and the destructor removes just the "DP" entry.
            ++pushed_;
            if (OVXOsapiActivityContext_push(c, 0, label, param)) {
                ++pushed_;
            }
        }
    }
}

SecurityActivity::~SecurityActivity() {
    auto *c = static_cast<OVXOsapiActivityContext *>(context_);
    if (c == nullptr) {
        return;
    }
    // Pops exactly as many entries as this object added. The context is a stack, so these objects
    // must be destroyed in the reverse order of their creation, which block scope ensures.
    for (int i = 0; i < pushed_; ++i) {
        OVXOsapiActivityContext_pop(c);
    }
    if (marked_) {
        // This writes back the whole saved word, not just the one bit, so other category changes
        // made during the object's lifetime are undone too. An unmarked object leaves the
        // categories alone.
        c->categories = savedCategories_;
    }
}

void guidToOctets(DDS_GUID_t *out, const MIGRtpsGuid &guid) {
    const std::uint32_t words[4] = {guid.hostId, guid.appId, guid.instanceId, guid.objectId};
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            // The shift runs through 24, 16, 8 and 0, so the most significant byte comes first
            // whatever the byte order of the machine. A hostId of 0x01020304 fills octets 0 to 3
            // with 1, 2, 3, 4, and objectId ends up in octets 12 to 15.
            out->value[w * 4 + b] = static_cast<DDS_Octet>(words[w] >> (24 - 8 * b));
        }
    }
}

void guidFromOctets(MIGRtpsGuid *out, const DDS_GUID_t &guid) {
    std::uint32_t words[4] = {};
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            // Exact inverse of guidToOctets: each step moves the word up by 8 bits and appends the
            // next octet, so 1, 2, 3, 4 grows through 0x01, 0x0102 and 0x010203 to 0x01020304. The
            // words must start at zero, and the two functions must change together or GUIDs will
            // no longer survive a round trip.
            words[w] = (words[w] << 8) | guid.value[w * 4 + b];
        }
    }
    *out = MIGRtpsGuid{words[0], words[1], words[2], words[3]};
}

}  // namespace ddssecurity
