// One engine for the whole family of operations of a channel type: sample
// values, the plug-in table, CDR buffers, plug-in support and type support.
// A type brings a traits record (its sample, names and type code); the
// sample interpreter does the rest from the type code, whose layout is the
// plain C layout of the sample.
//
// Locks: none. Type codes and programs are built once per process
// (OVXOsapiOnce: a build that failed is tried again by the next caller)
// and never released.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

#include "core/cdr/Interpreter.h"
#include "core/cdr/TypeObject.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Once.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_log.h"

#define DDS_ChannelLog_exception(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, METHOD, TEMPLATE, __VA_ARGS__)

// Builds type codes of the channel types with the type-code factory; the
// helpers return NULL (logged under the caller's method) when the factory
// refuses. Every type allows XCDR and XCDR2.
struct DDS_ChannelTypeCodeBuilder {
    DDS_TypeCode *tc = nullptr;
    bool failed = false;
    // The members whose types have fixed hashes, by index: the structure
    // holds copies of those types, which get the hashes with it (a member
    // past the few places is hashed by digest instead).
    std::array<std::pair<DDS_Long, const OVXCdrFixedTypeHashes *>, 4> fixedMembers{};
    std::size_t fixedMemberCount = 0;
    // A structure named name of the given extensibility, members added next.
    DDS_ChannelTypeCodeBuilder(const char *name, DDS_ExtensibilityKind extensibility);
    // flags: DDS_TYPECODE_MEMBER_KEY, _REQUIRED or _OPTIONAL.
    DDS_ChannelTypeCodeBuilder &member(const char *name, DDS_UnsignedLong id, const DDS_TypeCode *type,
                                       DDS_Octet flags);
    // As member, for a type made for this member alone: the structure keeps
    // its own copy and type is deleted.
    DDS_ChannelTypeCodeBuilder &adopt(const char *name, DDS_UnsignedLong id, DDS_TypeCode *type, DDS_Octet flags);
    // hashes, when given, are the finished type's own: it never changes
    // and lives as long as the process.
    DDS_TypeCode *done(const OVXCdrFixedTypeHashes *hashes = nullptr);
};
// Shared member types, made once.
const DDS_TypeCode *DDS_ChannelTypeCode_guid();
const DDS_TypeCode *DDS_ChannelTypeCode_sequenceNumber();
const DDS_TypeCode *DDS_ChannelTypeCode_string();
const DDS_TypeCode *DDS_ChannelTypeCode_stringSeq();
// Member types made for one member (see adopt); NULL when refused.
DDS_TypeCode *DDS_ChannelTypeCode_octetSeq(DDS_UnsignedLong bound);
DDS_TypeCode *DDS_ChannelTypeCode_octetArray(DDS_UnsignedLong length);
// Takes element (NULL gives NULL) into a new unbounded sequence type.
DDS_TypeCode *DDS_ChannelTypeCode_sequenceOf(DDS_TypeCode *element);

// A type whose C sample is not the layout of its type code (it holds
// members that never travel) brings its own sample operations and the
// conversions to and from a wire sample, an initialized object of the type
// code's layout.
struct DDS_ChannelSampleAdapter {
    std::size_t sampleSize;
    bool (*initialize)(void *sample);  // sample zeroed
    void (*finalize)(void *sample);
    bool (*copy)(void *dst, const void *src);
    bool (*toWire)(const OVXXCdrInterpreterPrograms *programs, const void *sample, void *wire);
    bool (*fromWire)(const OVXXCdrInterpreterPrograms *programs, void *sample, const void *wire);
};

// Programs of tc for every kind, or NULL (logged) when tc cannot be laid out.
const OVXXCdrInterpreterPrograms *DDS_ChannelPrograms_make(const DDS_TypeCode *tc, const char *method,
                                                           const DDS_ChannelSampleAdapter *adapter = nullptr);
// The sample operations of the programs' type (its adapter's when it has one).
bool DDS_ChannelSample_initialize(const OVXXCdrInterpreterPrograms *programs, void *sample);
void DDS_ChannelSample_finalize(const OVXXCdrInterpreterPrograms *programs, void *sample);
bool DDS_ChannelSample_copy(const OVXXCdrInterpreterPrograms *programs, void *dst, const void *src);
// Releases the optional members sample holds (they become absent).
void DDS_ChannelSample_releaseOptionals(const OVXXCdrInterpreterPrograms *programs, void *sample);
// Initializes sample as params ask: its absent optional members get their
// empty values when params allocates memory and optional members.
bool DDS_ChannelSample_initializeWithParams(const OVXXCdrInterpreterPrograms *programs, void *sample,
                                            const DDS_TypeAllocationParams_t *params);
// Registers plugin under typeName and frees the table, whatever the result;
// DDS_RETCODE_ERROR for a NULL participant or table.
DDS_ReturnCode_t DDS_ChannelTypeSupport_registerPlugin(DDS_DomainParticipant *participant, const char *typeName,
                                                       PRESTypePlugin *plugin);
// Unregisters typeName from participant, as the participant's own
// unregister_type does; DDS_RETCODE_ERROR for a NULL participant.
DDS_ReturnCode_t DDS_ChannelTypeSupport_unregister(DDS_DomainParticipant *participant, const char *typeName);

// The encapsulation a representation id asks for: -1 and 0 give XCDR,
// 2 XCDR2, little endian; false for any other id. A type that allows XCDR2
// only takes -1 and 2, both as XCDR2.
bool DDS_Channel_encapsulationOf(DDS_DataRepresentationId_t representation, std::uint16_t *id, bool xcdr2Only = false);
// Whether the programs' type code allows XCDR2 alone.
bool DDS_Channel_isXcdr2Only(const OVXXCdrInterpreterPrograms *programs);
// Whole payloads with their encapsulation header. buffer NULL measures.
bool DDS_Channel_serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                           DDS_DataRepresentationId_t representation, char *buffer, DDS_UnsignedLong *length);
bool DDS_Channel_deserialize(const OVXXCdrInterpreterPrograms *programs, void *sample, const char *buffer,
                             DDS_UnsignedLong length);
// The text of a sample: its XCDR loaded into a dynamic-data object of tc
// and rendered in the format property selects.
DDS_ReturnCode_t DDS_Channel_toString(const OVXXCdrInterpreterPrograms *programs, const DDS_TypeCode *tc,
                                      const void *sample, char *str, DDS_UnsignedLong *strSize,
                                      const DDS_PrintFormatProperty *property);
// Prints a sample through the core's text output, one member per line.
void DDS_Channel_print(const OVXXCdrInterpreterPrograms *programs, const void *sample, const char *description,
                       DDS_UnsignedLong indent);
// A plug-in table for programs: every entry interpreted; create and
// destroy make and release samples of the programs' type for the pools.
PRESTypePlugin *DDS_ChannelPlugin_new(const OVXXCdrInterpreterPrograms *programs, const char *endpointTypeName,
                                      const char *sampleHeapName);
void DDS_ChannelPlugin_delete(PRESTypePlugin *plugin);

template <class Traits>
struct DDS_ChannelFamily {
    using Sample = typename Traits::Sample;

    static DDS_TypeCode *typeCode() {
        static OVXOsapiOnce once;
        static DDS_TypeCode *tc = nullptr;
        return OVXOsapiOnce_make(once, tc, [] { return Traits::buildTypeCode(); });
    }
    static const OVXXCdrInterpreterPrograms *programs() {
        static OVXOsapiOnce once;
        static const OVXXCdrInterpreterPrograms *p = nullptr;
        return OVXOsapiOnce_make(once, p, []() -> const OVXXCdrInterpreterPrograms * {
            const DDS_TypeCode *tc = typeCode();
            return tc == nullptr ? nullptr : DDS_ChannelPrograms_make(tc, Traits::typeName, adapter());
        });
    }
    static const DDS_ChannelSampleAdapter *adapter() {
        if constexpr (requires { Traits::adapter; }) {
            return &Traits::adapter;
        } else {
            return nullptr;
        }
    }
    static DDS_Boolean initialize(Sample *sample) {
        if (sample == nullptr || programs() == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        *sample = Sample{};
        return DDS_ChannelSample_initialize(programs(), sample) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    static void finalize(Sample *sample) { DDS_ChannelSample_finalize(programs(), sample); }
    static DDS_Boolean copy(Sample *dst, const Sample *src) {
        return DDS_ChannelSample_copy(programs(), dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    static DDS_Boolean initialize(Sample *sample, const DDS_TypeAllocationParams_t *params) {
        if (sample == nullptr || params == nullptr || programs() == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        *sample = Sample{};
        return DDS_ChannelSample_initializeWithParams(programs(), sample, params) ? DDS_BOOLEAN_TRUE
                                                                                  : DDS_BOOLEAN_FALSE;
    }
    static Sample *create(const DDS_TypeAllocationParams_t *params = &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT) {
        if (params == nullptr) {
            return nullptr;
        }
        if (!params->allocate_memory) {
            DDS_ChannelLog_exception("DDS_ChannelPluginSupport_create_data_w_params", DDS_LOG_BAD_PARAMETER_s,
                                     "alloc_params->allocate_memory");
            return nullptr;
        }
        Sample *sample = OVXOsapiHeap_allocateStructure<Sample>(Traits::heapName);
        if (sample != nullptr && !initialize(sample, params)) {
            finalize(sample);
            OVXOsapiHeap_freeStructure(sample);
            return nullptr;
        }
        return sample;
    }
    static void destroy(Sample *sample) {
        if (sample != nullptr) {
            finalize(sample);
            OVXOsapiHeap_freeStructure(sample);
        }
    }
    static PRESTypePlugin *newPlugin() {
        return programs() == nullptr ? nullptr
                                     : DDS_ChannelPlugin_new(programs(), Traits::registeredName, Traits::heapName);
    }
};

// The extern "C" family of T_ over DDS_ChannelFamily<TRAITS_>.
#define DDS_CHANNEL_TYPE_DEFINE(T_, TRAITS_)                                                                          \
    using T_##Family = DDS_ChannelFamily<TRAITS_>;                                                                    \
    extern "C" {                                                                                                      \
    const char *const T_##TYPENAME = TRAITS_::registeredName;                                                         \
    DDS_C_API DDS_TypeCode *T_##_get_typecode(void) { return T_##Family::typeCode(); }                                \
    DDS_C_API DDS_Boolean T_##_initialize(T_ *s) { return T_##Family::initialize(s); }                                \
    DDS_C_API DDS_Boolean T_##_initialize_ex(T_ *s, DDS_Boolean, DDS_Boolean) { return T_##Family::initialize(s); }   \
    DDS_C_API DDS_Boolean T_##_initialize_w_params(T_ *s, const DDS_TypeAllocationParams_t *p) {                      \
        return T_##Family::initialize(s, p);                                                                          \
    }                                                                                                                 \
    DDS_C_API void T_##_finalize(T_ *s) { T_##Family::finalize(s); }                                                  \
    DDS_C_API void T_##_finalize_ex(T_ *s, DDS_Boolean) { T_##Family::finalize(s); }                                  \
    DDS_C_API void T_##_finalize_w_params(T_ *s, const DDS_TypeDeallocationParams_t *p) {                             \
        if (p != nullptr) {                                                                                           \
            T_##Family::finalize(s);                                                                                  \
        }                                                                                                             \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##_finalize_w_return(T_ *s) {                                                             \
        T_##Family::finalize(s);                                                                                      \
        return DDS_BOOLEAN_TRUE;                                                                                      \
    }                                                                                                                 \
    DDS_C_API void T_##_finalize_optional_members(T_ *s, DDS_Boolean) {                                               \
        DDS_ChannelSample_releaseOptionals(T_##Family::programs(), s);                                                \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##_copy(T_ *d, const T_ *s) { return T_##Family::copy(d, s); }                            \
    DDS_C_API PRESTypePlugin *T_##Plugin_new(void) { return T_##Family::newPlugin(); }                                \
    DDS_C_API void T_##Plugin_delete(PRESTypePlugin *p) { DDS_ChannelPlugin_delete(p); }                              \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer_ex(char *b, DDS_UnsignedLong *l, const T_ *s,            \
                                                                DDS_DataRepresentationId_t r) {                       \
        return DDS_Channel_serialize(T_##Family::programs(), s, r, b, l) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;      \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer(char *b, DDS_UnsignedLong *l, const T_ *s) {             \
        return T_##Plugin_serialize_to_cdr_buffer_ex(b, l, s, DDS_AUTO_DATA_REPRESENTATION);                          \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##Plugin_deserialize_from_cdr_buffer(T_ *s, const char *b, DDS_UnsignedLong l) {          \
        return DDS_Channel_deserialize(T_##Family::programs(), s, b, l) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;       \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##Plugin_data_to_string(const T_ *s, char *str, DDS_UnsignedLong *size,              \
                                                         const DDS_PrintFormatProperty *property) {                   \
        return DDS_Channel_toString(T_##Family::programs(), T_##Family::typeCode(), s, str, size, property);          \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(const T_ *s, char *str, DDS_UnsignedLong *size,         \
                                                              const DDS_PrintFormatProperty *property) {              \
        return T_##Plugin_data_to_string(s, str, size, property);                                                     \
    }                                                                                                                 \
    DDS_C_API T_ *T_##PluginSupport_create_data(void) { return T_##Family::create(); }                                \
    DDS_C_API T_ *T_##PluginSupport_create_data_ex(DDS_Boolean) { return T_##Family::create(); }                      \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *p) {                       \
        return T_##Family::create(p);                                                                                 \
    }                                                                                                                 \
    DDS_C_API void T_##PluginSupport_destroy_data(T_ *s) { T_##Family::destroy(s); }                                  \
    DDS_C_API void T_##PluginSupport_destroy_data_ex(T_ *s, DDS_Boolean) { T_##Family::destroy(s); }                  \
    DDS_C_API void T_##PluginSupport_destroy_data_w_params(T_ *s, const DDS_TypeDeallocationParams_t *) {             \
        T_##Family::destroy(s);                                                                                       \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##PluginSupport_copy_data(T_ *d, const T_ *s) { return T_##Family::copy(d, s); }          \
    DDS_C_API void T_##PluginSupport_print_data(const T_ *s, const char *desc, DDS_UnsignedLong indent) {             \
        DDS_Channel_print(T_##Family::programs(), s, desc, indent);                                                   \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                      \
                                                             const char *type_name) {                                 \
        return participant == nullptr                                                                                 \
                   ? DDS_RETCODE_ERROR                                                                                \
                   : DDS_ChannelTypeSupport_registerPlugin(participant, type_name, T_##Family::newPlugin());          \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                    \
                                                               const char *type_name) {                               \
        return DDS_ChannelTypeSupport_unregister(participant, type_name);                                             \
    }                                                                                                                 \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void) { return TRAITS_::registeredName; }                     \
    DDS_C_API DDS_TypeCode *T_##TypeSupport_get_typecode(void) { return T_##Family::typeCode(); }                     \
    DDS_C_API T_ *T_##TypeSupport_create_data(void) { return T_##Family::create(); }                                  \
    DDS_C_API T_ *T_##TypeSupport_create_data_ex(DDS_Boolean) { return T_##Family::create(); }                        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(T_ *s) {                                                   \
        if (s == nullptr) {                                                                                           \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        T_##Family::destroy(s);                                                                                       \
        return DDS_RETCODE_OK;                                                                                        \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(T_ *s, DDS_Boolean) {                                   \
        return T_##TypeSupport_delete_data(s);                                                                        \
    }                                                                                                                 \
    DDS_C_API T_ *T_##TypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *p) {                         \
        return T_##Family::create(p);                                                                                 \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(T_ *s, const DDS_TypeDeallocationParams_t *p) {   \
        T_##PluginSupport_destroy_data_w_params(s, p);                                                                \
        return DDS_RETCODE_OK;                                                                                        \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(T_ *s, DDS_Boolean) {                               \
        return T_##TypeSupport_initialize_data(s);                                                                    \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(T_ *s, const DDS_TypeAllocationParams_t *p) { \
        return T_##Family::initialize(s, p) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                     \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(T_ *s) {                                                 \
        if (s != nullptr) {                                                                                           \
            T_##Family::finalize(s);                                                                                  \
        }                                                                                                             \
        return DDS_RETCODE_OK;                                                                                        \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(T_ *s, DDS_Boolean) {                                 \
        return T_##TypeSupport_finalize_data(s);                                                                      \
    }                                                                                                                 \
    DDS_C_API void T_##TypeSupport_print_data(const T_ *s) { T_##PluginSupport_print_data(s, nullptr, 0); }           \
    DDS_C_API void T_##TypeSupport_finalize(void) {}                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(T_ *d, const T_ *s) {                                        \
        return T_##Family::copy(d, s) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                           \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(T_ *s) {                                               \
        return T_##Family::initialize(s) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                        \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(T_ *s, const DDS_TypeDeallocationParams_t *p) { \
        T_##_finalize_w_params(s, p);                                                                                 \
        return DDS_RETCODE_OK;                                                                                        \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer_ex(char *b, DDS_UnsignedLong *l,          \
                                                                               const T_ *s,                           \
                                                                               DDS_DataRepresentationId_t r) {        \
        return T_##Plugin_serialize_to_cdr_buffer_ex(b, l, s, r) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *b, DDS_UnsignedLong *l,             \
                                                                            const T_ *s) {                            \
        return T_##TypeSupport_serialize_data_to_cdr_buffer_ex(b, l, s, DDS_AUTO_DATA_REPRESENTATION);                \
    }                                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(T_ *s, const char *b,                 \
                                                                                DDS_UnsignedLong l) {                 \
        return T_##Plugin_deserialize_from_cdr_buffer(s, b, l) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                  \
    }                                                                                                                 \
    }
