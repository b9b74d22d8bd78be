// What the builtin types' files share: the per-type traits that let one
// template serve the four types, buffer helpers that know a buffer's
// capacity, and the internal operations the plug-in tables and tests call.
#pragma once

#include <cstdint>

#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_string.h"

#define DDS_BuiltinTypesLog_exception(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, METHOD, TEMPLATE, __VA_ARGS__)

// --------------------------------------------------------------- buffers

// A string buffer of bytes bytes (at least 1), holding the empty string.
char *DDS_BuiltinTypes_allocStringI(std::int32_t bytes);
// An octet buffer of count octets (at least 1).
DDS_Octet *DDS_BuiltinTypes_allocOctetsI(std::int32_t count);
void DDS_BuiltinTypes_freeOctetsI(DDS_Octet *octets);
// Bytes a buffer of this library's heap holds; 0 for NULL.
std::size_t DDS_BuiltinTypes_capacityI(const void *buffer);
// Copies src with its terminator into dst when dst holds it; false
// (nothing written) otherwise.
bool DDS_BuiltinTypes_copyStringIntoI(char *dst, const char *src);
// The same, logging a copy failure under method.
DDS_Boolean DDS_BuiltinTypes_copyStringSampleI(char *dst, const char *src, const char *method);

// ---------------------------------------------------------------- traits

enum class DDS_BuiltinPayload { STRING, OCTETS };

// The names a type's operations log under and its heap samples carry.
#define DDS_BUILTIN_TRAITS_NAMES(T_, SAMPLE_)                                                             \
    static constexpr const char *typeName = "DDS::" #T_;                                                  \
    static constexpr const char *sampleName = #SAMPLE_;                                                   \
    static constexpr const char *initializeMethod = "DDS_" #T_ "_initialize_ex";                          \
    static constexpr const char *initializeWithSizeMethod = "DDS_" #T_ "_initialize_w_size_ex";           \
    static constexpr const char *poolInitializeMethod = "DDS_" #T_ "_initialize_exI";                     \
    static constexpr const char *createMethod = "DDS_" #T_ "PluginSupport_create_data_ex";                \
    static constexpr const char *createWithSizeMethod = "DDS_" #T_ "PluginSupport_create_data_w_size_ex"; \
    static constexpr const char *poolCreateMethod = "DDS_" #T_ "PluginSupport_create_data_exI";           \
    static constexpr const char *poolCreateKeyMethod = "DDS_" #T_ "PluginSupport_create_key_exI";

// One type's sample layout and names. Keyed types reach their key through
// key(); the payload is a string (value()) or octets (length(), octets()).
struct DDS_StringTraits {
    using Sample = DDS_StringWrapper;
    static constexpr bool keyed = false;
    static constexpr DDS_BuiltinPayload payload = DDS_BuiltinPayload::STRING;
    static constexpr int builtinType = PRES_BUILTIN_TYPE_STRING;
    DDS_BUILTIN_TRAITS_NAMES(String, DDS_StringWrapper)
    static char *&value(Sample &s) { return s.value; }
    static const char *value(const Sample &s) { return s.value; }
};

struct DDS_KeyedStringTraits {
    using Sample = DDS_KeyedString;
    static constexpr bool keyed = true;
    static constexpr DDS_BuiltinPayload payload = DDS_BuiltinPayload::STRING;
    static constexpr int builtinType = PRES_BUILTIN_TYPE_KEYED_STRING;
    DDS_BUILTIN_TRAITS_NAMES(KeyedString, DDS_KeyedString)
    static char *&key(Sample &s) { return s.key; }
    static const char *key(const Sample &s) { return s.key; }
    static char *&value(Sample &s) { return s.value; }
    static const char *value(const Sample &s) { return s.value; }
};

struct DDS_OctetsTraits {
    using Sample = DDS_Octets;
    static constexpr bool keyed = false;
    static constexpr DDS_BuiltinPayload payload = DDS_BuiltinPayload::OCTETS;
    static constexpr int builtinType = PRES_BUILTIN_TYPE_OCTETS;
    DDS_BUILTIN_TRAITS_NAMES(Octets, DDS_Octets)
    static DDS_Long &length(Sample &s) { return s.length; }
    static DDS_Long length(const Sample &s) { return s.length; }
    static DDS_Octet *&octets(Sample &s) { return s.value; }
    static const DDS_Octet *octets(const Sample &s) { return s.value; }
};

struct DDS_KeyedOctetsTraits {
    using Sample = DDS_KeyedOctets;
    static constexpr bool keyed = true;
    static constexpr DDS_BuiltinPayload payload = DDS_BuiltinPayload::OCTETS;
    static constexpr int builtinType = PRES_BUILTIN_TYPE_KEYED_OCTETS;
    DDS_BUILTIN_TRAITS_NAMES(KeyedOctets, DDS_KeyedOctets)
    static char *&key(Sample &s) { return s.key; }
    static const char *key(const Sample &s) { return s.key; }
    static DDS_Long &length(Sample &s) { return s.length; }
    static DDS_Long length(const Sample &s) { return s.length; }
    static DDS_Octet *&octets(Sample &s) { return s.value; }
    static const DDS_Octet *octets(const Sample &s) { return s.value; }
};

// ------------------------------------------------------- pool callbacks

// The sample and key-holder callbacks of an endpoint's pools; param is the
// endpoint's PRESTypePluginDefaultEndpointBuiltinTypeConfigData. A sample
// that cannot be made leaves NULL in the slot.
#define DDS_BUILTIN_TYPES_DECLARE_POOL_CALLBACKS(T_)               \
    int T_##PluginSupport_create_dataI(void **slot, void *config); \
    void T_##PluginSupport_destroy_dataI(void **slot, void *param);
DDS_BUILTIN_TYPES_DECLARE_POOL_CALLBACKS(DDS_String)
DDS_BUILTIN_TYPES_DECLARE_POOL_CALLBACKS(DDS_KeyedString)
DDS_BUILTIN_TYPES_DECLARE_POOL_CALLBACKS(DDS_Octets)
DDS_BUILTIN_TYPES_DECLARE_POOL_CALLBACKS(DDS_KeyedOctets)
void DDS_KeyedStringPluginSupport_create_keyI(void **slot, void *config);
void DDS_KeyedStringPluginSupport_destroy_keyI(void **slot, void *param);
void DDS_KeyedOctetsPluginSupport_create_keyI(void **slot, void *config);
void DDS_KeyedOctetsPluginSupport_destroy_keyI(void **slot, void *param);

// ---------------------------------------------------------------- bounds

// Fills info with the builtin data types' bounds that the participant
// properties "dds.builtin_type.<type>.max_size" (and ".max_key_size" for
// the keyed types) give: PRES_TYPEPLUGIN_UNBOUNDED where a property is
// absent. A value that is not a number from 1 to 2147483647 is refused
// (logged under method, naming the property).
bool DDS_BuiltinTypes_bounds_from_propertiesI(PRESTypePluginParticipantInfo *info, const DDS_PropertyQosPolicy *props,
                                              const char *method);
// Vets a sample of a builtin type against the bounds of the writer's
// participant before it is written: DDS_RETCODE_BAD_PARAMETER (logged
// under method, naming the bound and its property) when the key (NULL: none)
// or the value (a string, or octets when string is NULL) exceeds its bound.
DDS_ReturnCode_t DDS_BuiltinTypes_check_boundsI(DDS_DataWriter *writer, int builtinType, const char *key,
                                                const char *string, DDS_Long octets, const char *method);
