// The builtin data types' bounds: what a participant's properties set, and
// the vetting of a sample against them before a typed writer writes it, so
// that a sample over a bound is refused as a bad parameter that names the
// property instead of failing deep in serialization.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/builtintypes/BuiltinTypesImpl.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/publication/PublisherImpl.h"

namespace {

struct BoundProperty {
    const char *name;
    int builtinType;
    bool key;
    const char *typeName;
};

constexpr BoundProperty kBoundProperties[] = {
    {"dds.builtin_type.string.max_size", PRES_BUILTIN_TYPE_STRING, false, "DDS::String"},
    {"dds.builtin_type.octets.max_size", PRES_BUILTIN_TYPE_OCTETS, false, "DDS::Octets"},
    {"dds.builtin_type.keyed_string.max_size", PRES_BUILTIN_TYPE_KEYED_STRING, false, "DDS::KeyedString"},
    {"dds.builtin_type.keyed_string.max_key_size", PRES_BUILTIN_TYPE_KEYED_STRING, true, "DDS::KeyedString"},
    {"dds.builtin_type.keyed_octets.max_size", PRES_BUILTIN_TYPE_KEYED_OCTETS, false, "DDS::KeyedOctets"},
    {"dds.builtin_type.keyed_octets.max_key_size", PRES_BUILTIN_TYPE_KEYED_OCTETS, true, "DDS::KeyedOctets"},
};

const BoundProperty &propertyOf(int builtinType, bool key) {
    for (const BoundProperty &p : kBoundProperties) {
        if (p.builtinType == builtinType && p.key == key) {
            return p;
        }
    }
    return kBoundProperties[0];
}

// Whether a string has at least bound bytes with its terminator; reads no
// further than the bound.
bool overBound(const char *string, std::int32_t bound) {
    return bound != PRES_TYPEPLUGIN_UNBOUNDED && string != nullptr &&
           strnlen(string, static_cast<std::size_t>(bound)) >= static_cast<std::size_t>(bound);
}

DDS_ReturnCode_t refuse(const BoundProperty &p, const char *what, std::int32_t bound, const char *unit,
                        const char *method) {
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_BUILTINTYPES, method,
                              OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                              "%s %s exceeds its bound of %d %s set by the property \"%s\"", p.typeName, what,
                              static_cast<int>(bound), unit, p.name);
    return DDS_RETCODE_BAD_PARAMETER;
}

// The full check, the key before the value; out of line, as it scans strings.
[[gnu::noinline]] DDS_ReturnCode_t vet(int builtinType, const char *key, std::int32_t keyBound, const char *string,
                                       std::int32_t bound, DDS_Long octets, const char *method) {
    if (overBound(key, keyBound)) {
        return refuse(propertyOf(builtinType, true), "key", keyBound, "bytes (terminating NUL included)", method);
    }
    if (string != nullptr ? overBound(string, bound) : octets > bound) {
        return refuse(propertyOf(builtinType, false), "value", bound,
                      string != nullptr ? "bytes (terminating NUL included)" : "octets", method);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

bool DDS_BuiltinTypes_bounds_from_propertiesI(PRESTypePluginParticipantInfo *info, const DDS_PropertyQosPolicy *props,
                                              const char *method) {
    for (int i = 0; i < 4; ++i) {
        info->builtinTypeMaxSize[i] = PRES_TYPEPLUGIN_UNBOUNDED;
        info->builtinTypeMaxKeySize[i] = PRES_TYPEPLUGIN_UNBOUNDED;
    }
    for (const BoundProperty &p : kBoundProperties) {
        const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(props, p.name);
        if (property == nullptr) {
            continue;
        }
        const char *text = property->value != nullptr ? property->value : "";
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || errno != 0 || value < 1 || value > PRES_TYPEPLUGIN_UNBOUNDED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, method, OVX_LOG_PARSER_FAILURE_ss, p.name,
                             "Valid range [1, 2147483647]");
            return false;
        }
        (p.key ? info->builtinTypeMaxKeySize : info->builtinTypeMaxSize)[p.builtinType] =
            static_cast<std::int32_t>(value);
    }
    return true;
}

DDS_ReturnCode_t DDS_BuiltinTypes_check_boundsI(DDS_DataWriter *writer, int builtinType, const char *key,
                                                const char *string, DDS_Long octets, const char *method) {
    // A missing writer is the untyped operation's to report; a stale one is
    // logged as the entity's look-up logs it. A valid one is read in place:
    // every write of a builtin type passes here.
    if (writer == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (writer->_self != writer) {
        DDS_DataWriter_as_entity(writer);
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = writer->_entity._participant;
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    const PRESTypePluginParticipantInfo &info = DDS_ParticipantHead_of(participant)->builtin_type_info;
    const std::int32_t keyBound = info.builtinTypeMaxKeySize[builtinType];
    const std::int32_t bound = info.builtinTypeMaxSize[builtinType];
    // What needs no string scan is answered here, without a call.
    if ((key == nullptr || keyBound == PRES_TYPEPLUGIN_UNBOUNDED) &&
        (string != nullptr ? bound == PRES_TYPEPLUGIN_UNBOUNDED : octets <= bound)) {
        return DDS_RETCODE_OK;
    }
    return vet(builtinType, key, keyBound, string, bound, octets, method);
}
