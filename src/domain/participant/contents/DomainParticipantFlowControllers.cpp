// The participant's flow controllers: creation, deletion, lookup and
// listing, the default property, the builtin controllers and those the
// participant's properties define.
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Result.h"
#include "dds_c/dds_c_xml.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/publication/FlowController.h"

using ddsparticipant::kSubmodule;

namespace {

// Manages a participant's flow controllers from initialisation to finalisation. The core table in
// self->flow holds them, and the DDS object of a controller is the user object of its core one.
// Initialisation makes the mutex, the table and the builtin controllers, then turns the
// participant's properties into further controllers, through the same creation and lookup code
// that application calls use. The default property is shared state guarded by
// flowcontroller_mutex; creation and property parsing work on a copy of it. Finalisation takes
// down the builtin controllers, then the table, then the mutex.
constexpr const char *kPrefix = "dds.flow_controller.token_bucket.";
constexpr std::size_t kPrefixLength = 33;
// The property parser steps over the prefix by adding kPrefixLength to a pointer, so a text and a
// length that disagree would cut controller names in the wrong place. The build stops here
// instead.
static_assert(sizeof("dds.flow_controller.token_bucket.") - 1 == kPrefixLength, "prefix length");

// The builtin controllers, in the order they are made and deleted.
struct Builtin {
    // Address of the name variable rather than its text, so the name is read when a controller is
    // made or looked up, not while this table is initialised.
    const char *const *name;
    DDS_FlowControllerProperty_t property;
};
// Creation and deletion both loop over this table, so a row added here is handled in both places.
// The rows go straight to DDS_FlowController_createI, without the consistency check that
// application and property-defined values pass.
const Builtin kBuiltins[] = {
    {&DDS_DEFAULT_FLOW_CONTROLLER_NAME, {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, 0, {60, 0}, -1}, 0}},
    {&DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, -1, {1, 0}, -1}, 0}},
    {&DDS_ON_DEMAND_FLOW_CONTROLLER_NAME,
     {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, -1, {0x7fffffff, 0x7fffffffu}, -1}, 0}},
};

// The table is created with the size and alignment of the DDS flow controller as its user object,
// which is why the core controller can hand back its DDS counterpart here.
DDS_FlowController *ddsOf(PRESFlowController *fc) {
    return static_cast<DDS_FlowController *>(PRESFlowController_getUserObject(fc));
}

// Takes the participant as void * to fit DDS_FlowControllerLookupI, which pairs this function with
// its participant. It yields the core controller, not the DDS one, and does no checking or logging
// of its own.
PRESFlowController *lookupCore(void *participant, const char *name) {
    auto *p = static_cast<DDS_DomainParticipant *>(participant);
    return PRESFlowControllerTable_lookup(p->flow.flow_controllers, name, nullptr);
}

// The participant's default property, read under its lock.
DDS_FlowControllerProperty_t defaultOf(DDS_DomainParticipant *p) {
    // The return value is copied before the guard is destroyed, so the caller gets a whole
    // property even while another thread sets a new default. flowcontroller_mutex must exist by
    // then, so initialisation creates it before it applies properties.
    std::lock_guard<std::mutex> lock(*p->flow.flowcontroller_mutex);
    return p->flow.default_flowcontroller_property;
}

}  // namespace

// ---- Create, delete, look up ----------------------------------------------------------------

DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(DDS_DomainParticipant *self, const char *name,
                                                                 int builtin,
                                                                 const DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_flowcontrollerI";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    if (name == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, name == nullptr ? "name" : "property");
        return nullptr;
    }
    // Entered after the argument checks, so a call with a missing name or property leaves no
    // activity entry.
    OVXOsapiActivityGuard activity(0, "CREATE %s", "FlowController");
    DDS_FlowControllerProperty_t used = *property;
    // The default is recognised by address, not by content. Passing the constant itself selects
    // the participant's current default, while a copy of the constant is used as an ordinary
    // property with the values it holds.
    if (property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT) {
        used = defaultOf(self);
    }
    // Checked after the default has been substituted, so the values tested are the ones the
    // controller will get. The participant's rtps_overhead is an input, so the same property may
    // pass in one participant and fail in another.
    if (!DDS_FlowControllerProperty_is_consistentI(&used, self->rtps_overhead)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return nullptr;
    }
    // The int flag is normalised to a DDS boolean here: any nonzero builtin counts as true.
    return DDS_FlowController_createI(self, self->flow.flow_controllers, name,
                                      builtin ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, &used);
}

// Creates with the builtin flag at 0 and leaves the checks to the internal method. A failure is
// therefore logged twice, first with its cause and then under the public name.
extern "C" DDS_C_API DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(
    DDS_DomainParticipant *self, const char *name, const DDS_FlowControllerProperty_t *property) {
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontrollerI(self, name, 0, property);
    if (fc == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_create_flowcontroller", OVX_LOG_CREATION_FAILURE_s,
                         "flow controller");
    }
    return fc;
}

// Deletion goes through the core table, which may refuse. Builtin controllers are deleted through
// this same method when the participant is finalised.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self,
                                                                                  DDS_FlowController *fc) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_flowcontroller";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (fc == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "fc");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "FlowController");
    // Another participant's controller is not this one's to delete.
    if (fc->participant != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "flow controller of another participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Filled in by the table when it refuses, and then translated into a DDS return code, so the
    // caller sees the core's reason instead of a general error.
    std::uint32_t reason = PRES_RETCODE_OK;
    // The table knows core controllers, so it is given fc->presentation and not the DDS object.
    // Nothing here touches fc after this call.
    if (!PRESFlowControllerTable_destroy(self->flow.flow_controllers, &reason, fc->presentation, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "PRESFlowController");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// NULL means either a bad argument or a name that is not in the table; of the two, just the bad
// argument is logged here. Property setup and builtin deletion rely on this to probe for names
// that may be absent.
extern "C" DDS_C_API DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self,
                                                                                     const char *name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_lookup_flowcontroller";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    if (name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP FLOWCONTROLLER(%s)", name);
    // The table returns the core controller, so its user object is fetched before anything goes
    // back to the application.
    PRESFlowController *fc = PRESFlowControllerTable_lookup(self->flow.flow_controllers, name, nullptr);
    return fc != nullptr ? ddsOf(fc) : nullptr;
}

// Works in two stages: the controllers are first gathered into a local vector, then copied into
// the caller's sequence as far as it has room. The sequence is thus resized and filled outside the
// walk over the table.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipant_get_flowcontrollers(DDS_DomainParticipant *self, DDS_FlowControllerSeq *flow_controllers) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_flowcontrollers";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (flow_controllers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "flow_controllers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP FLOWCONTROLLER(%s)", "ALL");
    if (self->flow.flow_controllers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return DDS_RETCODE_ERROR;
    }
    // Tested before the table is walked and before the sequence is changed, so a refused call
    // leaves the caller's sequence as it was.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // One snapshot of the table, taken with it locked.
    std::vector<DDS_FlowController *> all;
    try {
        // The count only sizes the buffer; the number reported later comes from what the walk
        // really stored, since the two calls to the table are separate.
        all.reserve(static_cast<std::size_t>(PRESFlowControllerTable_getCount(self->flow.flow_controllers)));
        PRESFlowControllerTable_forEach(
            self->flow.flow_controllers,
            [](void *data, PRESFlowController *fc) {
                // A lambda without captures can be passed as a plain callback, so the vector
                // travels through the data pointer. Its element type must match the cast here.
                static_cast<std::vector<DDS_FlowController *> *>(data)->push_back(ddsOf(fc));
                return true;
            },
            &all);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "flow_controllers");
        // Running out of memory gives ERROR, because this method keeps OUT_OF_RESOURCES for a
        // sequence that is too short.
        return DDS_RETCODE_ERROR;
    }
    const auto count = static_cast<DDS_Long>(all.size());
    const bool owned = DDS_FlowControllerSeq_has_ownership(flow_controllers);
    // Only a sequence that owns its buffer is enlarged. A loaned buffer belongs to someone else,
    // so its maximum is taken as a fixed limit.
    if (owned && count > DDS_FlowControllerSeq_get_maximum(flow_controllers) &&
        !DDS_FlowControllerSeq_set_maximum(flow_controllers, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "sequence maximum");
        return DDS_RETCODE_ERROR;
    }
    // Read again because the step above may have raised it. With 5 controllers and a loaned
    // maximum of 3, room and filled are both 3; with an owned sequence of maximum 3, the maximum
    // is first set to 5 and all 5 fit.
    const DDS_Long room = DDS_FlowControllerSeq_get_maximum(flow_controllers);
    const DDS_Long filled = count < room ? count : room;
    // The length is set before the copy so that the references taken below fall inside the
    // sequence.
    if (!DDS_FlowControllerSeq_set_length(flow_controllers, filled)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < filled; ++i) {
        *DDS_FlowControllerSeq_get_reference(flow_controllers, i) = all[static_cast<std::size_t>(i)];
    }
    // The part that fitted stays in the sequence. In the example of 5 controllers and room for 3,
    // the caller gets 3 entries together with OUT_OF_RESOURCES.
    if (filled < count) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// ---- Default property --------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(
    DDS_DomainParticipant *self, DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_default_flowcontroller_property";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "FlowController");
    // Taken as a local copy first, so the mutex is no longer held while the caller's structure is
    // written.
    const DDS_FlowControllerProperty_t value = defaultOf(self);
    return DDS_FlowControllerProperty_copy(property, &value);
}

// Changes what later creations start from; controllers that already exist are not touched.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_flowcontroller_property(
    DDS_DomainParticipant *self, const DDS_FlowControllerProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_flowcontroller_property";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "FlowController");
    if (property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT) {
        return DDS_RETCODE_OK;
    }
    // Tested before the mutex is taken and before anything is stored, so a rejected property
    // leaves the previous default in force.
    if (!DDS_FlowControllerProperty_is_consistentI(property, self->rtps_overhead)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // Same mutex as in defaultOf, held across the whole copy so that no reader sees a half-written
    // default.
    std::lock_guard<std::mutex> lock(*self->flow.flowcontroller_mutex);
    return DDS_FlowControllerProperty_copy(&self->flow.default_flowcontroller_property, property);
}

// ---- Builtin and property-defined controllers --------------------------------------------

int DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self) {
    // A builtin that is not in the table is skipped, so this also works after an initialisation
    // that stopped partway through the builtin controllers.
    for (const Builtin &b : kBuiltins) {
        DDS_FlowController *fc = DDS_DomainParticipant_lookup_flowcontroller(self, *b.name);
        if (fc != nullptr && DDS_DomainParticipant_delete_flowcontroller(self, fc) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipant_deleteBuiltinFlowControllersI",
                             OVX_LOG_DESTRUCTION_FAILURE_s, *b.name);
            // Stops at the first refusal, leaving the later builtin controllers in the table.
            // Nonzero means failure.
            return 1;
        }
    }
    return 0;
}

namespace {

// Matches the whole text, case included, against three spellings per policy. On no match *policy
// keeps its value, which lets the caller go on with the policy it already had.
bool parsePolicy(const char *value, DDS_FlowControllerSchedulingPolicy *policy) {
    struct Name {
        const char *text;
        DDS_FlowControllerSchedulingPolicy policy;
    };
    static const Name kNames[] = {
        {"RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"ROUND_ROBIN", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"EARLIEST_DEADLINE_FIRST", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
        {"HIGHEST_PRIORITY_FIRST", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
    };
    for (const Name &n : kNames) {
        if (std::strcmp(value, n.text) == 0) {
            *policy = n.policy;
            return true;
        }
    }
    return false;
}

// One field read from a property: false when the text is no number.
template <typename T>
bool parseNumber(const char *value, T *field) {
    // Starts zeroed because a nonzero error after the conversion is the sign of failure.
    OVXXMLContext context{};
    // The conversion works on a copy, so a text that cannot be read leaves *field unchanged.
    T parsed = *field;
    // Chooses the converter by signedness: -1 cast to an unsigned type is a large positive number,
    // while for DDS_Long it stays below zero. The choice must be made at compile time, since the
    // two converters take pointers to different types and the unused branch would not compile.
    if constexpr (sizeof(T) == sizeof(DDS_UnsignedLong) && static_cast<T>(-1) > 0) {
        DDS_XMLHelper_str_to_unsigned_int(&parsed, value, &context);
    } else {
        DDS_XMLHelper_str_to_int(&parsed, value, &context);
    }
    if (context.error != 0) {
        return false;
    }
    *field = parsed;
    return true;
}

// Applies the properties of the controller named name to property.
void readFields(const DDS_PropertyQosPolicy *policy, const std::string &name, DDS_FlowControllerProperty_t *p) {
    // Names the calling method, so that these warnings appear under the setup step as a whole.
    static const char *const METHOD_NAME = "DDS_DomainParticipant_setup_flow_controllers";
    // Builds the full property name from the controller name and a suffix, such as
    // "dds.flow_controller.token_bucket.fc1" and ".token_bucket.max_tokens". A property without a
    // value is treated like an absent one.
    auto value = [&](const char *suffix) -> const char * {
        const DDS_Property_t *found = DDS_PropertyQosPolicyHelper_lookup_property(policy, (name + suffix).c_str());
        return found != nullptr ? found->value : nullptr;
    };
    if (const char *v = value(".scheduling_policy")) {
        // A bad value costs a warning and nothing more; the policy that p came in with stays.
        if (!parsePolicy(v, &p->scheduling_policy)) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "invalid value for scheduling policy");
        }
    }
    // Describes one signed field of the token bucket: where its text is found, where the number
    // goes and what the warning says.
    struct Row {
        const char *suffix;
        DDS_Long *field;
        const char *error;
    };
    DDS_FlowControllerTokenBucketProperty_t &b = p->token_bucket;
    // The field pointers lead into the caller's property through b, so a successful parse updates
    // it directly. Fields without a property keep their incoming values.
    const Row rows[] = {
        {".token_bucket.max_tokens", &b.max_tokens, "error reading token_bucket.max_tokens"},
        {".token_bucket.tokens_added_per_period", &b.tokens_added_per_period,
         "error reading token_bucket.tokens_added_per_period"},
        {".token_bucket.tokens_leaked_per_period", &b.tokens_leaked_per_period,
         "error reading token_bucket.tokens_leaked_per_period"},
        {".token_bucket.period.sec", &b.period.sec, "error reading token_bucket.period.sec"},
        {".token_bucket.bytes_per_token", &b.bytes_per_token, "error reading token_bucket.bytes_per_token"},
    };
    for (const Row &row : rows) {
        if (const char *v = value(row.suffix)) {
            if (!parseNumber(v, row.field)) {
                DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, row.error);
            }
        }
    }
    // Handled apart from the rows because nanosec is unsigned and does not fit their DDS_Long
    // pointer.
    if (const char *v = value(".token_bucket.period.nanosec")) {
        if (!parseNumber(v, &b.period.nanosec)) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "error reading token_bucket.period.nanosec");
        }
    }
}

}  // namespace

// Groups the properties by controller and creates or updates a controller for each group. Returns
// 1 when memory runs out and 0 otherwise; a bad property or a controller that cannot be created is
// logged and the loop goes on.
int DDS_DomainParticipant_setup_flow_controllers(DDS_DomainParticipant *self, const DDS_PropertySeq *properties) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_setup_flow_controllers";
    if (properties == nullptr) {
        return 0;
    }
    const DDS_Long count = DDS_PropertySeq_get_length(properties);
    // The lookups read the properties through a policy that lends them.
    DDS_PropertyQosPolicy policy{};
    // A plain structure copy that shares the buffer with properties, which is why policy is not
    // finalised here.
    policy.value = *properties;
    // Names already dealt with. One controller usually has several properties, and readFields
    // takes them all at the first one met.
    std::vector<std::string> handled;
    try {
        for (DDS_Long i = 0; i < count; ++i) {
            const char *property = DDS_PropertySeq_get_reference(properties, i)->name;
            // The prefix is assumed, not compared: the caller has already selected by kPrefix. The
            // search starts at index 33, so
            // "dds.flow_controller.token_bucket.fc1.token_bucket.max_tokens" gives the dot at
            // index 36, right after "fc1". The length test keeps the search from starting beyond
            // the text.
            const char *dot = property != nullptr && std::strlen(property) > kPrefixLength
                                  ? std::strchr(property + kPrefixLength, '.')
                                  : nullptr;
            if (dot == nullptr) {
                DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                            "Unexpected property. Flow controller name missing");
                continue;
            }
            // The name keeps its prefix, so this controller is looked up as
            // "dds.flow_controller.token_bucket.fc1", not as "fc1". It ends at the first dot after
            // the prefix, so the last part of a name cannot contain one.
            const std::string name(property, static_cast<std::size_t>(dot - property));
            bool seen = false;
            for (const std::string &h : handled) {
                seen = seen || h == name;
            }
            if (seen) {
                continue;
            }
            handled.push_back(name);
            DDS_FlowController *existing = DDS_DomainParticipant_lookup_flowcontroller(self, name.c_str());
            // Base values for a new controller. For an existing one they are replaced by its
            // current property, so fields the properties do not mention stay as they are.
            DDS_FlowControllerProperty_t p = defaultOf(self);
            if (existing != nullptr) {
                DDS_FlowController_get_property(existing, &p);
            }
            readFields(&policy, name, &p);
            if (existing != nullptr) {
                // An immutable change is logged there and left.
                DDS_FlowController_set_property(existing, &p);
            } else if (DDS_DomainParticipant_create_flowcontrollerI(self, name.c_str(), 0, &p) == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "flow controller");
            }
        }
    } catch (const std::bad_alloc &) {
        // Controllers made or changed before memory ran out are left in place.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "flow controller property string");
        return 1;
    }
    return 0;
}

// Expects the active database, the user object settings and, for property-defined controllers,
// rtps_overhead to be set already. On failure it returns without undoing its work; the finalise
// method copes with a missing table or mutex.
bool DDS_DomainParticipant_initialize_flowcontrollersI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos,
                                                       REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_createI";
    // Set before the properties are applied, because controllers defined there start from this
    // default.
    self->flow.default_flowcontroller_property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    self->flow.flowcontroller_mutex = new (std::nothrow) std::mutex;
    const DDS_UserObjectSettings_t *settings = &self->user_object_qos.flow_controller_user_object;
    if (self->flow.flowcontroller_mutex != nullptr) {
        // The table needs the event of the active database, and reserves room for the DDS object
        // inside its core controllers by the given size and alignment.
        self->flow.flow_controllers =
            PRESFlowControllerTable_new(OVXEventActiveDatabase_getEvent(self->threads.database.active_database),
                                        DDS_FlowController_get_user_object_sizeI(settings),
                                        DDS_FlowController_get_user_object_alignmentI(settings), nullptr, nullptr);
    }
    // One test covers both a missing mutex and a failed table. It counts on flow_controllers being
    // null on entry, since without a mutex the pointer is not assigned at all.
    if (self->flow.flow_controllers == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "flow controller table");
        return false;
    }
    for (const Builtin &b : kBuiltins) {
        if (DDS_FlowController_createI(self, self->flow.flow_controllers, *b.name, DDS_BOOLEAN_TRUE, &b.property) ==
            nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, *b.name);
            return false;
        }
    }
    // Comes after the builtin controllers so that a property group bearing the name of one updates
    // it instead of creating a second controller.
    if (!DDS_DomainParticipant_apply_flowcontroller_propertiesI(self, &qos->property)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "flow controllers from properties");
        return false;
    }
    return true;
}

bool DDS_DomainParticipant_apply_flowcontroller_propertiesI(DDS_DomainParticipant *self,
                                                            const DDS_PropertyQosPolicy *policy) {
    DDS_PropertySeq defined = DDS_SEQUENCE_INITIALIZER;
    // Setup runs only when the selection by prefix succeeded, and the result is true only when
    // both did.
    const bool ok = DDS_PropertyQosPolicyHelper_get_properties(policy, &defined, kPrefix) == DDS_RETCODE_OK &&
                    DDS_DomainParticipant_setup_flow_controllers(self, &defined) == 0;
    // Reached on success and failure alike, so the selected copies are released either way.
    DDS_PropertySeq_finalize(&defined);
    return ok;
}

// Also fits a participant whose initialisation failed early: a null table is skipped and deleting
// a null mutex does nothing. Both pointers are cleared, so a second call finds nothing to do.
void DDS_DomainParticipant_finalize_flowcontrollersI(DDS_DomainParticipant *self, REDAWorker *worker) {
    if (self->flow.flow_controllers != nullptr) {
        // The result is ignored because the table is deleted next in any case. This must come
        // first, as it looks the controllers up in that table.
        DDS_DomainParticipant_deleteBuiltinFlowControllersI(self);
        PRESFlowControllerTable_delete(self->flow.flow_controllers, worker);
        self->flow.flow_controllers = nullptr;
    }
    delete self->flow.flowcontroller_mutex;
    self->flow.flowcontroller_mutex = nullptr;
}

// Hands out the participant and lookupCore as a pair, so that other code can find a core
// controller by name without knowing the participant's layout. The participant must outlive the
// pair.
DDS_FlowControllerLookupI DDS_DomainParticipant_get_flowcontroller_lookupI(DDS_DomainParticipant *self) {
    return DDS_FlowControllerLookupI{self, lookupCore};
}
