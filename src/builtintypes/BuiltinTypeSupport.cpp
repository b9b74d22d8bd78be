// The builtin types' type supports: names, type codes and the sample
// operations of the values and plug-in support layers with return codes.
#include "src/builtintypes/BuiltinTypesImpl.h"

namespace {

// Defines the C type support functions of four sample types as thin forwards to the value
// functions, the plug-in support functions and the plug-ins. One macro family covers naming,
// creation, initialisation, copying, printing and release; two smaller ones cover CDR buffers and
// text output, and refuse a null length before the plug-in is reached. Boolean results from below
// pass through codeOf, where nonzero becomes DDS_RETCODE_OK and zero DDS_RETCODE_ERROR, so the
// cause of a failure does not reach the caller. No state is kept here: a sample from a create call
// goes back through a delete call, while one initialised in the caller's own storage is paired
// with finalize.
DDS_ReturnCode_t codeOf(DDS_Boolean ok) { return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; }

}  // namespace

// One family per type. S_ is the sample type, SIZES_/SIZE_ARGS_ the size
// parameters of create_data_w_size and SAMPLE_SIZES_/SAMPLE_SIZE_ARGS_ those
// of initialize_data_w_size.
#define BUILTIN_TYPE_SUPPORT_FAMILY(T_, S_, NAME_, SIZES_, SIZE_ARGS_, SAMPLE_SIZES_, SAMPLE_SIZE_ARGS_)               \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void) { return NAME_; }                                        \
    DDS_C_API DDS_TypeCode *T_##TypeSupport_get_typecode(void) { return T_##_get_typecode(); }                         \
    DDS_C_API S_ *T_##TypeSupport_create_data(void) { return T_##PluginSupport_create_data(); }                        \
    DDS_C_API S_ *T_##TypeSupport_create_data_ex(DDS_Boolean allocate) {                                               \
        return T_##PluginSupport_create_data_ex(allocate);                                                             \
    }                                                                                                                  \
    DDS_C_API S_ *T_##TypeSupport_create_data_w_size SIZES_ {                                                          \
        return T_##PluginSupport_create_data_w_size SIZE_ARGS_;                                                        \
    }                                                                                                                  \
    DDS_C_API S_ *T_##TypeSupport_create_data_w_size_ex SIZES_ {                                                       \
        return T_##PluginSupport_create_data_w_size_ex SIZE_ARGS_;                                                     \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(S_ *sample) {                                               \
        T_##PluginSupport_destroy_data(sample);                                                                        \
        return DDS_RETCODE_OK;                                                                                         \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(S_ *sample, DDS_Boolean) {                               \
        return T_##TypeSupport_delete_data(sample);                                                                    \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(S_ *sample,                                        \
                                                                    const DDS_TypeDeallocationParams_t *) {            \
        return T_##TypeSupport_delete_data(sample);                                                                    \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(S_ *sample) { return codeOf(T_##_initialize(sample)); } \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(S_ *sample, DDS_Boolean) {                           \
        return codeOf(T_##_initialize(sample));                                                                        \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(S_ *sample,                                    \
                                                                        const DDS_TypeAllocationParams_t *) {          \
        return codeOf(T_##_initialize(sample));                                                                        \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_size SAMPLE_SIZES_ {                                  \
        return codeOf(T_##_initialize_w_size SAMPLE_SIZE_ARGS_);                                                       \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_size_ex SAMPLE_SIZES_ {                               \
        return codeOf(T_##_initialize_w_size_ex SAMPLE_SIZE_ARGS_);                                                    \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(S_ *sample) {                                             \
        T_##_finalize(sample);                                                                                         \
        return DDS_RETCODE_OK;                                                                                         \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(S_ *sample, DDS_Boolean) {                             \
        return T_##TypeSupport_finalize_data(sample);                                                                  \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(S_ *sample,                                      \
                                                                      const DDS_TypeDeallocationParams_t *) {          \
        return T_##TypeSupport_finalize_data(sample);                                                                  \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(S_ *dst, const S_ *src) {                                     \
        return codeOf(T_##PluginSupport_copy_data(dst, src));                                                          \
    }                                                                                                                  \
    DDS_C_API void T_##TypeSupport_print_data(const S_ *sample) { T_##PluginSupport_print_data(sample, NULL, 0); }     \
    DDS_C_API void T_##TypeSupport_finalize(void) {}

extern "C" {

// The size arguments carry their own parentheses because the macro pastes them straight after a
// function name, once as a parameter list and once as a call. Here
// DDS_StringTypeSupport_create_data_w_size(DDS_Long size) becomes a call of
// DDS_StringPluginSupport_create_data_w_size(size), while the keyed types put key_size in front.
// The sample type is char, so a string sample is a bare char * and not a structure. In each family
// the delete and finalize variants ignore their extra argument and report DDS_RETCODE_OK, and the
// initialize variants with a flag or parameters do the same work as the plain one.
BUILTIN_TYPE_SUPPORT_FAMILY(DDS_String, char, DDS_StringTYPENAME, (DDS_Long size), (size),
                            (char *sample, DDS_Long size), (sample, size))
BUILTIN_TYPE_SUPPORT_FAMILY(DDS_KeyedString, DDS_KeyedString, DDS_KeyedStringTYPENAME,
                            (DDS_Long key_size, DDS_Long size), (key_size, size),
                            (DDS_KeyedString * sample, DDS_Long key_size, DDS_Long size), (sample, key_size, size))
BUILTIN_TYPE_SUPPORT_FAMILY(DDS_Octets, DDS_Octets, DDS_OctetsTYPENAME, (DDS_Long size), (size),
                            (DDS_Octets * sample, DDS_Long size), (sample, size))
BUILTIN_TYPE_SUPPORT_FAMILY(DDS_KeyedOctets, DDS_KeyedOctets, DDS_KeyedOctetsTYPENAME,
                            (DDS_Long key_size, DDS_Long size), (key_size, size),
                            (DDS_KeyedOctets * sample, DDS_Long key_size, DDS_Long size), (sample, key_size, size))

#define BUILTIN_TYPE_SUPPORT_CDR(T_, IN_, OUT_)                                                                     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, \
                                                                            IN_ sample) {                           \
        return length == nullptr ? DDS_RETCODE_ERROR                                                                \
                                 : codeOf(T_##Plugin_serialize_to_cdr_buffer(buffer, length, sample));              \
    }                                                                                                               \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(OUT_ sample, const char *buffer,    \
                                                                                DDS_UnsignedLong length) {          \
        return codeOf(T_##Plugin_deserialize_from_cdr_buffer(sample, buffer, length));                              \
    }                                                                                                               \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(IN_ sample, char *str, DDS_UnsignedLong *str_size,    \
                                                              const DDS_PrintFormatProperty *property) {            \
        return T_##Plugin_data_to_string(sample, str, str_size, property);                                          \
    }

#define BUILTIN_TYPE_SUPPORT_CDR_EX(T_)                                                                        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer_ex(                                \
        char *buffer, DDS_UnsignedLong *length, const T_ *sample, DDS_DataRepresentationId_t representation) { \
        return length == nullptr                                                                               \
                   ? DDS_RETCODE_ERROR                                                                         \
                   : codeOf(T_##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, representation));    \
    }

BUILTIN_TYPE_SUPPORT_CDR(DDS_String, const char *, char **)
BUILTIN_TYPE_SUPPORT_CDR(DDS_KeyedString, const DDS_KeyedString *, DDS_KeyedString *)
BUILTIN_TYPE_SUPPORT_CDR(DDS_Octets, const DDS_Octets *, DDS_Octets *)
BUILTIN_TYPE_SUPPORT_CDR(DDS_KeyedOctets, const DDS_KeyedOctets *, DDS_KeyedOctets *)
BUILTIN_TYPE_SUPPORT_CDR_EX(DDS_KeyedString)
BUILTIN_TYPE_SUPPORT_CDR_EX(DDS_Octets)
BUILTIN_TYPE_SUPPORT_CDR_EX(DDS_KeyedOctets)

// The string sample is made whatever the parameters say.
DDS_C_API char *DDS_StringTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *) {
    // The parameter is left unnamed because nothing is read from it, so a null pointer is as good
    // as any other here. DDS_BOOLEAN_TRUE takes the place of the allocate flag that create_data_ex
    // otherwise gets from its caller. The result is a char * to be given back through
    // DDS_StringTypeSupport_delete_data.
    return DDS_StringPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
}

// The three structure types hand the allocation parameters on, unlike the string type. This
// difference is why create_data_w_params is written out for each type and is not part of the macro
// family.
DDS_C_API DDS_KeyedString *DDS_KeyedStringTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    // The pointer is forwarded without a null test, so whatever rule holds for params is the one
    // kept by the plug-in support function. A null result has to be expected by the caller, as
    // with the other create functions.
    return DDS_KeyedStringPluginSupport_create_data_w_params(params);
}

// Same path as for the keyed string: params decide how the sample is made, and the sample is
// returned as the plug-in support layer built it, with no second initialisation here.
DDS_C_API DDS_Octets *DDS_OctetsTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    // The sample belongs to the caller from here on. DDS_OctetsTypeSupport_delete_data passes it
    // to DDS_OctetsPluginSupport_destroy_data, the counterpart in the same layer, so it should not
    // be released by other means.
    return DDS_OctetsPluginSupport_create_data_w_params(params);
}

// Keep the signature in step with the other create_data_w_params functions: the writers'
// create-data macros are given the name of a type support and not a function, so they depend on
// the members of each type support being named alike.
DDS_C_API DDS_KeyedOctets *DDS_KeyedOctetsTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    // As in the two functions above, neither params nor the result is examined, so a failure shows
    // up as whatever pointer the plug-in support function returns and no return code goes with it.
    return DDS_KeyedOctetsPluginSupport_create_data_w_params(params);
}

}  // extern "C"
