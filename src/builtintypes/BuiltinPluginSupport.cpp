// Plug-in support of the builtin types: the callbacks that fill and empty
// an endpoint's sample and key pools, and the public create, destroy, copy
// and print operations.
//
// Pool samples get their buffers once, at the endpoint's alloc sizes, so
// that reading and writing reuse them; an unbounded member starts NULL and
// is allocated by the deserializer at the size it receives. Alloc sizes
// below 1 are refused: a string buffer needs room for its terminator, and
// an octets bound of 0 or less admits no sample worth pooling.
//
// Locks: none. The core calls the pool callbacks under its pools' rules.
#include "core/cdr/Print.h"
#include "core/log/CommonTemplates.h"
#include "src/builtintypes/BuiltinSampleImpl.h"

namespace {

// Builds and frees the pool entries of one builtin type. The key callbacks further down go through
// the same two methods, so a key entry is a whole sample whose value buffer is allocated at
// allocSize as well, and destroy need not know which pool a slot belongs to.
template <class Tr>
struct PoolCallbacks {
    using Sample = typename Tr::Sample;
    using Values = DDS_BuiltinSample<Tr>;

    // A pool entry at the endpoint's sizes; NULL in the slot on failure.
    static void create(void **slot, void *param, const char *structureMethod, const char *what) {
        *slot = nullptr;
        // The configuration arrives as an untyped pointer, so param must point to this structure
        // or be NULL. The slot is already NULL at this point, which lets each early return below
        // report failure without touching it again.
        const auto *config = static_cast<const PRESTypePluginDefaultEndpointBuiltinTypeConfigData *>(param);
        // allocKeySize matters for keyed types alone; an unkeyed endpoint may leave it at 0. An
        // allocSize of 1 passes and gives a string value room for its terminator and no
        // characters, while 0 is refused.
        if (config == nullptr || config->allocSize < 1 || (Tr::keyed && config->allocKeySize < 1)) {
            DDS_BuiltinTypesLog_exception(structureMethod, OVX_LOG_ANY_s, "alloc sizes must be greater than 0");
            return;
        }
        auto *s = OVXOsapiHeap_allocateStructure<Sample>(Tr::sampleName);
        if (s == nullptr) {
            DDS_BuiltinTypesLog_exception(structureMethod, DDS_LOG_OUT_OF_RESOURCES_s, what);
            return;
        }
        // allocateBuffers zeroes the structure first, so the new memory needs no clearing here. A
        // size equal to PRES_TYPEPLUGIN_UNBOUNDED passes the check above and leaves its member
        // NULL. For an unkeyed type the key size is handed over but not read.
        if (!Values::allocateBuffers(*s, config->allocKeySize, config->allocSize, Tr::poolInitializeMethod)) {
            DDS_BuiltinTypesLog_exception(structureMethod, DDS_LOG_INITIALIZE_FAILURE_s, what);
            // allocateBuffers has already released its buffers when it returns false, so the bare
            // structure is all that is left to free. The slot was not set yet, so s would
            // otherwise be lost.
            OVXOsapiHeap_freeStructure(s);
            return;
        }
        *slot = s;
    }

    static void destroy(void **slot) {
        if (slot != nullptr && *slot != nullptr) {
            // Frees the member buffers before the structure that points to them. Setting the slot
            // to NULL afterwards makes a second call on the same slot do nothing.
            Values::destroy(static_cast<Sample *>(*slot));
            *slot = nullptr;
        }
    }
};

void printOctetsMember(const DDS_Octet *value, DDS_Long length, int indent) {
    // A missing buffer goes through the string printer, so it gives the same line as a null string
    // value, whatever the length says.
    if (value == nullptr) {
        OVXCdrType_printString(nullptr, "value", indent);
        return;
    }
    // The count is unsigned, so a negative length must be clamped first: -1 would turn into
    // 4294967295 and the printer would read far past the buffer. Clamped, it prints as an array of
    // no elements.
    OVXCdrType_printArray(value, static_cast<DDS_UnsignedLong>(length < 0 ? 0 : length), 1, OVXCdrType_printOctet,
                          "value", indent);
}

// The description line, then NULL or the members one level deeper.
template <class Tr>
void printSample(const typename Tr::Sample *sample, const char *description, DDS_UnsignedLong indent) {
    const int level = static_cast<int>(indent);
    // Leaving out the description drops the heading but does not shift the rest: with indent 2 the
    // heading sits at level 2, and the members or NULL at level 3 either way.
    if (description != nullptr) {
        OVXCdrType_printLine(level, "%s:", description);
    }
    if (sample == nullptr) {
        OVXCdrType_printLine(level + 1, "NULL");
        return;
    }
    // The branch is discarded at compile time for unkeyed types, so their traits need no key
    // accessor. The payload choice below works the same way for value and octets.
    if constexpr (Tr::keyed) {
        OVXCdrType_printString(Tr::key(*sample), "key", level + 1);
    }
    if constexpr (Tr::payload == DDS_BuiltinPayload::STRING) {
        OVXCdrType_printString(Tr::value(*sample), "value", level + 1);
    } else {
        printOctetsMember(Tr::octets(*sample), Tr::length(*sample), level + 1);
    }
}

}  // namespace

// ------------------------------------------------------- pool callbacks

#define BUILTIN_POOL_CALLBACKS(T_, TRAITS_)                                                \
    int T_##PluginSupport_create_dataI(void **slot, void *config) {                        \
        PoolCallbacks<TRAITS_>::create(slot, config, TRAITS_::poolCreateMethod, "sample"); \
        return 1;                                                                          \
    }                                                                                      \
    void T_##PluginSupport_destroy_dataI(void **slot, void *) { PoolCallbacks<TRAITS_>::destroy(slot); }

// The sample callbacks of the four types. create_dataI returns 1 whether or not an entry was
// built, so a NULL slot is the sign of failure.
BUILTIN_POOL_CALLBACKS(DDS_String, DDS_StringTraits)
BUILTIN_POOL_CALLBACKS(DDS_KeyedString, DDS_KeyedStringTraits)
BUILTIN_POOL_CALLBACKS(DDS_Octets, DDS_OctetsTraits)
BUILTIN_POOL_CALLBACKS(DDS_KeyedOctets, DDS_KeyedOctetsTraits)

void DDS_KeyedStringPluginSupport_create_keyI(void **slot, void *config) {
    // Same allocation as for a sample, with both size checks; just the method name and the word
    // "key" in the log differ.
    PoolCallbacks<DDS_KeyedStringTraits>::create(slot, config, DDS_KeyedStringTraits::poolCreateKeyMethod, "key");
}
void DDS_KeyedStringPluginSupport_destroy_keyI(void **slot, void *) {
    PoolCallbacks<DDS_KeyedStringTraits>::destroy(slot);
}
void DDS_KeyedOctetsPluginSupport_create_keyI(void **slot, void *config) {
    PoolCallbacks<DDS_KeyedOctetsTraits>::create(slot, config, DDS_KeyedOctetsTraits::poolCreateKeyMethod, "key");
}
void DDS_KeyedOctetsPluginSupport_destroy_keyI(void **slot, void *) {
    PoolCallbacks<DDS_KeyedOctetsTraits>::destroy(slot);
}

// ---------------------------------------------------- public operations

extern "C" {

DDS_C_API char *DDS_StringPluginSupport_create_data_w_size_ex(DDS_Long size) {
    // Returns before the allocator is called, so a size below 1 gives NULL without being logged as
    // a lack of memory.
    if (size < 1) {
        return nullptr;
    }
    // The size includes the terminator: 10 gives a string of up to 9 characters, which starts out
    // empty.
    char *s = DDS_BuiltinTypes_allocStringI(size);
    if (s == nullptr) {
        DDS_BuiltinTypesLog_exception("DDS_StringPluginSupport_create_data_w_size_ex", DDS_LOG_OUT_OF_RESOURCES_s,
                                      "sample");
    }
    return s;
}

DDS_C_API char *DDS_StringPluginSupport_create_data_w_size(DDS_Long size) {
    return DDS_StringPluginSupport_create_data_w_size_ex(size);
}

DDS_C_API char *DDS_StringPluginSupport_create_data_ex(DDS_Boolean) {
    // The default size counts the terminator too. The string sample is the buffer itself, so it
    // has to be allocated here, whereas create_data of the other types leaves the members NULL.
    char *s = DDS_BuiltinTypes_allocStringI(PRES_TYPE_PLUGIN_BUILTIN_TYPE_INFO_STRING_ALLOC_SIZE);
    if (s == nullptr) {
        DDS_BuiltinTypesLog_exception("DDS_StringPluginSupport_create_data_ex", DDS_LOG_OUT_OF_RESOURCES_s, "sample");
    }
    return s;
}

DDS_C_API char *DDS_StringPluginSupport_create_data(void) {
    return DDS_StringPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
}

DDS_C_API char *DDS_StringPluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {
    // The parameters are checked for NULL but their contents are not read.
    return params == nullptr ? nullptr : DDS_StringPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
}

DDS_C_API void DDS_StringPluginSupport_destroy_data(char *sample) { DDS_String_free(sample); }

DDS_C_API void DDS_StringPluginSupport_destroy_data_ex(char *sample, DDS_Boolean) { DDS_String_free(sample); }

DDS_C_API void DDS_StringPluginSupport_destroy_data_w_params(char *sample, const DDS_TypeDeallocationParams_t *) {
    DDS_String_free(sample);
}

DDS_C_API DDS_Boolean DDS_StringPluginSupport_copy_data(char *dst, const char *src) {
    // The destination is passed by value and cannot be replaced, so it must already be a library
    // heap buffer large enough for src and its terminator.
    return DDS_BuiltinTypes_copyStringSampleI(dst, src, "DDS_StringPluginSupport_copy_data");
}

DDS_C_API void DDS_StringPluginSupport_print_data(const char *sample, const char *description,
                                                  DDS_UnsignedLong indent) {
    // printSample expects a structure, so the bare pointer is wrapped for the length of the call.
    // The const_cast is needed because the wrapper's member is not const; printing does not write
    // through it.
    const DDS_StringWrapper wrapper = {const_cast<char *>(sample)};
    // A null string is passed on as a null sample, so it prints the NULL line and not a wrapper
    // with a null value.
    printSample<DDS_StringTraits>(sample != nullptr ? &wrapper : nullptr, description, indent);
}

}  // extern "C"

// The plain, _ex and _w_params creators give a zeroed sample without buffers, and the _w_size ones
// allocate them. The three destroy forms do the same work, ignoring their extra argument. Copying
// goes through the type's public copy, so a failure is logged under that name.
#define BUILTIN_PLUGIN_SUPPORT_FAMILY(T_, TRAITS_, SIZE_PARAMS_, SIZE_ARGS_)                                          \
    DDS_C_API T_ *T_##PluginSupport_create_data(void) { return DDS_BuiltinSample<TRAITS_>::create(); }                \
    DDS_C_API T_ *T_##PluginSupport_create_data_ex(DDS_Boolean) { return DDS_BuiltinSample<TRAITS_>::create(); }      \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {                  \
        return params == nullptr ? nullptr : DDS_BuiltinSample<TRAITS_>::create();                                    \
    }                                                                                                                 \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_size SIZE_PARAMS_ {                                                 \
        return DDS_BuiltinSample<TRAITS_>::createWithSize SIZE_ARGS_;                                                 \
    }                                                                                                                 \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_size_ex SIZE_PARAMS_ {                                              \
        return DDS_BuiltinSample<TRAITS_>::createWithSize SIZE_ARGS_;                                                 \
    }                                                                                                                 \
    DDS_C_API void T_##PluginSupport_destroy_data(T_ *sample) { DDS_BuiltinSample<TRAITS_>::destroy(sample); }        \
    DDS_C_API void T_##PluginSupport_destroy_data_ex(T_ *sample, DDS_Boolean) {                                       \
        DDS_BuiltinSample<TRAITS_>::destroy(sample);                                                                  \
    }                                                                                                                 \
    DDS_C_API void T_##PluginSupport_destroy_data_w_params(T_ *sample, const DDS_TypeDeallocationParams_t *) {        \
        DDS_BuiltinSample<TRAITS_>::destroy(sample);                                                                  \
    }                                                                                                                 \
    DDS_C_API DDS_Boolean T_##PluginSupport_copy_data(T_ *dst, const T_ *src) { return T_##_copy(dst, src); }         \
    DDS_C_API void T_##PluginSupport_print_data(const T_ *sample, const char *description, DDS_UnsignedLong indent) { \
        printSample<TRAITS_>(sample, description, indent);                                                            \
    }

extern "C" {

// The last two arguments are the parameter list and the matching call. Octets has no key and
// passes 0, which is not examined. Unlike the pools, the octets types accept a size of 0 here and
// leave the octets NULL.
BUILTIN_PLUGIN_SUPPORT_FAMILY(DDS_KeyedString, DDS_KeyedStringTraits, (DDS_Long key_size, DDS_Long size),
                              (key_size, size))
BUILTIN_PLUGIN_SUPPORT_FAMILY(DDS_Octets, DDS_OctetsTraits, (DDS_Long size), (0, size))
BUILTIN_PLUGIN_SUPPORT_FAMILY(DDS_KeyedOctets, DDS_KeyedOctetsTraits, (DDS_Long key_size, DDS_Long size),
                              (key_size, size))

}  // extern "C"
