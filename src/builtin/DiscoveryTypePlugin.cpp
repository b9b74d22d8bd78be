// The type plug-ins of the discovery types, one template for the four:
// samples, keys and endpoint data in memory, nothing serialized. A
// builtin reader's samples come from discovery (the core feeds the samples
// the transforms made, and copies them into the reader's pool at each
// read), so the plug-in only makes, copies and keys samples.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "src/builtin/DiscoveryTypes.h"
#include "src/infrastructure/entity/ParticipantTypes.h"

namespace {

// Each discovery type gets a table of callbacks built from one template, with its own traits
// supplying what differs: creation, copying and names. Registering a type builds such a table,
// hands it to the participant and frees it again. From then on control comes in through the
// callbacks: attaching a participant yields participant data, attaching an endpoint turns that
// into an endpoint record, and the sample and key callbacks reach the core's pools through this
// record. Detaching undoes this, and the record must outlive every sample or key call made with
// it. A macro wraps the template in C functions for the four types, and the participant type has a
// few more of its own.
inline constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

// The endpoint record every callback gets back: the core's default
// endpoint data, which keeps the sample and key pools.
struct EndpointRecord {
    // Owned by the record: made when the endpoint is attached and deleted when it is detached. A
    // record that has been handed out has a non-null pointer here, because attaching fails as a
    // whole when the default data cannot be made.
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
};

// Turns the untyped pointer the core passes back into the default endpoint data. A null record
// gives null instead of being dereferenced, and that null goes on to the core function called with
// the result.
PRESTypePluginDefaultEndpointData *defaults(void *endpointData) {
    return endpointData != nullptr ? static_cast<EndpointRecord *>(endpointData)->defaultEndpointData : nullptr;
}

// Key callback for the endpoint's key pool. It has no return value, so a failed allocation shows
// only as a null slot. The key is zeroed so that one not yet filled in has a defined value. The
// second argument is the callback's context, which is given as null at attach.
void createKey(void **slot, void *) {
    auto *key = OVXOsapiHeap_allocateStructure<DDS_BuiltinTopicKey_t>("DDS_BuiltinTopicKey_t");
    if (key != nullptr) {
        *key = DDS_BuiltinTopicKey_t{};
    }
    *slot = key;
}

// Counterpart of createKey. The slot is cleared after the free so that its holder is not left with
// a pointer to released memory.
void destroyKey(void **slot, void *) {
    OVXOsapiHeap_freeStructure(static_cast<DDS_BuiltinTopicKey_t *>(*slot));
    *slot = nullptr;
}

// The callbacks are static because the table holds plain function pointers, and all state travels
// in the endpoint or participant data. D needs a traits specialization and a member named key with
// the size of DDS_BuiltinTopicKey_t, since the key functions copy that many octets to and from it.
template <typename D>
struct Plugin {
    using Tr = ddsdiscovery::Traits<D>;

    // Sample callback for the endpoint's pool, not the table's createSample entry, which is create
    // below. Unlike createKey it reports failure twice: the slot is null and the result is 0.
    static int createSample(void **slot, void *) {
        *slot = Tr::create();
        return *slot != nullptr;
    }
    // Must stay the counterpart of createSample: what the traits' create made, the traits' destroy
    // releases. The slot is cleared for the same reason as in destroyKey.
    static void destroySample(void **slot, void *) {
        Tr::destroy(static_cast<D *>(*slot));
        *slot = nullptr;
    }

    // The result comes back as participantData when an endpoint is attached and when the
    // participant is detached. Both of those cast it to the core's default participant data, so
    // nothing else may be returned here. Registration data, container and type code are not used.
    static void *onParticipantAttached(void *, const PRESTypePluginParticipantInfo *info, int, void *,
                                       const DDS_TypeCode *) {
        return PRESTypePluginDefaultParticipantData_new(info);
    }
    static void onParticipantDetached(void *participantData) {
        PRESTypePluginDefaultParticipantData_delete(
            static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
    }
    // Builds the record in two steps, the record itself and then the core's default data inside
    // it, and returns either both or null. A caller that gets null therefore has nothing to
    // detach.
    static void *onEndpointAttached(void *participantData, const PRESTypePluginEndpointInfo *info, int, void *,
                                    void *) {
        auto *record = OVXOsapiHeap_allocateStructure<EndpointRecord>("struct DDS_DiscoveryBuiltinTopicDataPool");
        // This failure returns without logging here, unlike the failure of the default data below.
        if (record == nullptr) {
            return nullptr;
        }
        // The functions go in as create and destroy pairs, samples first and keys second, each
        // followed by a null context. That is why the callbacks ignore their second argument.
        // Keeping each pair together matters, because an object must be released by the
        // counterpart of the function that made it.
        record->defaultEndpointData = PRESTypePluginDefaultEndpointData_newWithNotification(
            static_cast<PRESTypePluginDefaultParticipantData *>(participantData), info, &createSample, nullptr,
            &destroySample, nullptr, &createKey, nullptr, &destroyKey, nullptr);
        if (record->defaultEndpointData == nullptr) {
            DDSLog_exception(kSubmodule, Tr::onEndpointAttachedName, OVX_LOG_CREATION_FAILURE_s,
                             "TypePluginDefaultEndpointData");
            // The record is the only thing allocated so far, so freeing it undoes the attach
            // completely. Without this it would leak, as the caller sees only null.
            OVXOsapiHeap_freeStructure(record);
            return nullptr;
        }
        return record;
    }
    // Takes null, so it can be called after an attach that failed.
    static void onEndpointDetached(void *endpointData) {
        if (endpointData == nullptr) {
            return;
        }
        // The default data goes first because the only pointer to it lies in the record. With the
        // order reversed, the pointer would be read from freed memory.
        PRESTypePluginDefaultEndpointData_delete(defaults(endpointData));
        OVXOsapiHeap_freeStructure(static_cast<EndpointRecord *>(endpointData));
    }
    // Turns the traits' Boolean into the 1 or 0 of the callback interface. Neither pointer is
    // checked here. The C function copy_data, which goes to the traits directly, checks both
    // first.
    static int copy(void *, void *dst, const void *src) {
        return Tr::copy(static_cast<D *>(dst), static_cast<const D *>(src)) ? 1 : 0;
    }
    // Table entry createSample. It asks the default endpoint data, which was given the
    // createSample callback at attach, so the endpoint data matters here while the callback itself
    // works without any.
    static void *create(void *endpointData) {
        return PRESTypePluginDefaultEndpointData_createSample(defaults(endpointData));
    }
    // Counterpart of create. Pass the endpoint data the sample was created with, since the
    // deletion goes through that record's default data.
    static void destroy(void *endpointData, void *sample) {
        PRESTypePluginDefaultEndpointData_deleteSample(defaults(endpointData), sample);
    }
    // Takes a sample from the endpoint's pool, to be given back with returnSample and not with
    // destroy. A null result is logged under the type's own method name, so the log tells which of
    // the four types ran short. The caller still has to handle the null.
    static void *getSample(void *endpointData) {
        void *sample = PRESTypePluginDefaultEndpointData_getSample(defaults(endpointData));
        if (sample == nullptr) {
            DDSLog_exception(kSubmodule, Tr::getSampleName, OVX_LOG_CREATION_FAILURE_s, "sample");
        }
        return sample;
    }
    // The sample must go back with the same endpoint data it was taken with, because the pool is
    // found through the record.
    static void returnSample(void *endpointData, void *sample) {
        PRESTypePluginDefaultEndpointData_returnSample(defaults(endpointData), sample);
    }
    // Keys are borrowed in the same way as samples and given back with returnKey. A null result is
    // passed on without a log entry here.
    static void *getKey(void *endpointData) { return PRESTypePluginDefaultEndpointData_getKey(defaults(endpointData)); }
    static void returnKey(void *endpointData, void *key) {
        PRESTypePluginDefaultEndpointData_returnKey(defaults(endpointData), key);
    }
    // The key's four words, each most significant octet first.
    static int instanceToKeyHash(void *, PRESTypePluginKeyHash *keyHash, const void *instance) {
        // Refused with 0 before anything is written, so the hash is left as it was when either
        // pointer is missing.
        if (keyHash == nullptr || instance == nullptr) {
            return 0;
        }
        // The hash does not depend on the host's byte order, while the copies made by
        // instanceToKey do. A key word 0x01020304 gives the hash octets 01 02 03 04, but lies in a
        // little-endian host's memory as 04 03 02 01. The two forms must therefore not be compared
        // octet by octet.
        ddsdiscovery::keyHashOf(static_cast<const D *>(instance)->key, keyHash->value);
        // Four words of four octets each fill 16 octets, so the length is the same for every
        // instance.
        keyHash->length = 16;
        return 1;
    }
    // Copies the key out in its memory form, with no conversion. Both pointers must be valid, as
    // there is no check and the result is 1 in every case.
    static int instanceToKey(void *, void *key, const void *instance) {
        std::memcpy(key, &static_cast<const D *>(instance)->key, sizeof(DDS_BuiltinTopicKey_t));
        return 1;
    }
    // The reverse of instanceToKey: only the sample's key is overwritten. The other members keep
    // what they held, so a reused sample can carry a new key beside old data.
    static int keyToInstance(void *, void *instance, const void *key) {
        std::memcpy(&static_cast<D *>(instance)->key, key, sizeof(DDS_BuiltinTopicKey_t));
        return 1;
    }
    // Declares the type keyed, which goes together with the key functions put into the table by
    // newTable.
    static int getKeyKind() { return PRES_TYPEPLUGIN_USER_KEY; }
    // The key alone: an optional encapsulation header, then the 16 key
    // octets as they lie in memory.
    static std::uint32_t keyMaxSize(void *, int withHeader, std::uint16_t, std::uint32_t alignment) {
        // Without a header the answer is 16. With one, padding to an even position is included: at
        // alignment 0 the result is 4 + 16 = 20, and at alignment 1 one octet of padding makes it
        // 21. The endpoint data and the encapsulation id have no influence.
        return ddsdiscovery::keyMaxSize(withHeader != 0, alignment);
    }
    static int serializeKey(void *, const void *sample, OVXCdrStream *stream, int withHeader, std::uint16_t,
                            int withKey, void *) {
        // The address of the key is taken only from a non-null sample, so that a missing sample
        // arrives as a null key the helper can recognize. It is then refused and logged if the key
        // is wanted, but accepted when only the header is to be written. The encapsulation id
        // given by the caller is not passed on, because the header follows the stream's own.
        return ddsdiscovery::serializeKey(sample != nullptr ? &static_cast<const D *>(sample)->key : nullptr, stream,
                                          withHeader != 0, withKey != 0, Tr::serializeKeyName)
                   ? 1
                   : 0;
    }
    static int deserializeKeySample(void *, void *sample, OVXCdrStream *stream, int withHeader, int withKey, void *) {
        // Fills only the key of the sample. If a header is read, the helper also switches the
        // stream to the encoding the header names, and an unknown encapsulation fails. A null
        // sample is accepted only when no key is asked for. On failure the sample's key is
        // unchanged, since the octets are read into a local buffer first.
        return ddsdiscovery::deserializeKey(sample != nullptr ? &static_cast<D *>(sample)->key : nullptr, stream,
                                            withHeader != 0, withKey != 0, Tr::deserializeKeyName)
                   ? 1
                   : 0;
    }
    static int deserializeKey(void *ed, void **samples, int *, OVXCdrStream *stream, int withHeader, int withKey,
                              void *qos) {
        // Same work as deserializeKeySample, with the sample one pointer further away. A null
        // array and a null first element both end up as a missing sample. The drop flag is not
        // written, so a caller must not expect an answer in it.
        return deserializeKeySample(ed, samples != nullptr ? *samples : nullptr, stream, withHeader, withKey, qos);
    }
    // This and the functions below stand in for whole-sample serialization, which these types do
    // not have. The operations answer 0, meaning failure, and the sizes are 0 as well. Neither
    // stream nor sample is touched.
    static int noKeyHashFromSerialized(void *, OVXCdrStream *, PRESTypePluginKeyHash *, int, void *) { return 0; }
    static int noSerialize(void *, const void *, OVXCdrStream *, int, std::uint16_t, int, void *) { return 0; }
    static int noDeserialize(void *, void **, int *, OVXCdrStream *, int, int, void *) { return 0; }
    static std::uint32_t noSize(void *, int, std::uint16_t, std::uint32_t) { return 0; }
    static std::uint32_t noSampleSize(void *, int, std::uint16_t, std::uint32_t, const void *) { return 0; }

    // Makes a new table on each call, and the caller owns it. A null result means that the
    // allocation failed. Both registerType and the C function Plugin_new get their tables here.
    static PRESTypePlugin *newTable() {
        auto *t = OVXOsapiHeap_allocateStructure<PRESTypePlugin>("struct PRESTypePlugin");
        if (t == nullptr) {
            return nullptr;
        }
        // Entries not assigned below stay zero, so the core sees them as absent instead of reading
        // leftover heap contents. This has to come before the assignments, which it would
        // otherwise wipe out.
        std::memset(static_cast<void *>(t), 0, sizeof *t);
        t->onParticipantAttached = &onParticipantAttached;
        t->onParticipantDetached = &onParticipantDetached;
        t->onEndpointAttached = &onEndpointAttached;
        t->onEndpointDetached = &onEndpointDetached;
        t->copySample = &copy;
        t->createSample = &create;
        t->destroySample = &destroy;
        t->instanceToKeyHash = &instanceToKeyHash;
        // Refusing functions are entered here rather than null, so a call through one of these
        // entries returns a failure instead of jumping to a null address.
        t->serializedSampleToKeyHash = &noKeyHashFromSerialized;
        t->serialize = &noSerialize;
        t->deserialize = &noDeserialize;
        t->getSample = &getSample;
        t->returnSample = &returnSample;
        t->getSerializedSampleMaxSize = &noSize;
        t->getSerializedSampleMinSize = &noSize;
        t->getSerializedSampleSize = &noSampleSize;
        t->getKeyKind = &getKeyKind;
        t->getKey = &getKey;
        t->returnKey = &returnKey;
        t->getSerializedKeyMaxSize = &keyMaxSize;
        t->instanceToKey = &instanceToKey;
        t->keyToInstance = &keyToInstance;
        t->serializeKey = &serializeKey;
        t->deserializeKey = &deserializeKey;
        // This slot is an untyped pointer, hence the cast. The compiler cannot check the signature
        // here, so a change to the parameters of deserializeKeySample must be matched by hand
        // wherever the slot is cast back and called.
        t->deserializeKeySample = reinterpret_cast<void *>(&deserializeKeySample);
        // No type code: discovery types are not described to the type system.
        t->typePluginVersion.tag = 5640756;
        t->typePluginVersion.version = 2;
        t->getBuffer = &PRESTypePluginDefaultEndpointData_getBuffer;
        t->returnBuffer = &PRESTypePluginDefaultEndpointData_returnBuffer;
        // The table points at the traits' name and does not own it. Deleting a table frees just
        // the structure, so the name has to outlive it.
        t->endpointTypeName = Tr::typeName;
        return t;
    }

    // Registers the type under the given name, or under its own name when typeName is null. A
    // missing participant is refused before the table is allocated, so that path has nothing to
    // release.
    static DDS_ReturnCode_t registerType(DDS_DomainParticipant *participant, const char *typeName) {
        if (participant == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        PRESTypePlugin *table = newTable();
        if (table == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        const DDS_ReturnCode_t result = DDS_ParticipantHead_registerTypeI(
            participant, typeName != nullptr ? typeName : Tr::typeName, table, nullptr);
        // The table lives only for the duration of the registration call and is freed whether or
        // not that succeeded. Nothing may go on using its address afterwards, so keep the free
        // behind the call and do not hand the pointer on.
        OVXOsapiHeap_freeStructure(table);
        return result;
    }
};

// The type support's sample operations over the type's own.
template <typename D>
struct TypeSupport {
    using Tr = ddsdiscovery::Traits<D>;
    // Samples made here come from the traits directly and belong to no endpoint pool. They are
    // released with destroy below, not through the plug-in's returnSample.
    static D *create() { return Tr::create(); }
    // Reports OK in every case, since the traits' destroy gives no result to pass on. A null
    // sample is handed to the traits as it is.
    static DDS_ReturnCode_t destroy(D *sample) {
        Tr::destroy(sample);
        return DDS_RETCODE_OK;
    }
    // Prepares a structure whose memory the caller provides, so a failure leaves that memory with
    // the caller. The pointer is not checked here but goes straight to the traits.
    static DDS_ReturnCode_t initialize(D *sample) {
        return Tr::initialize(sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    // Releases what the sample holds but not the sample itself, which is the difference from
    // destroy. A null sample counts as already finished and gives OK.
    static DDS_ReturnCode_t finalize(D *sample) {
        if (sample != nullptr) {
            Tr::finalize(sample);
        }
        return DDS_RETCODE_OK;
    }
};

}  // namespace

// T_ is pasted into the function names, so it must be a plain type name without a namespace
// qualifier. The _ex variants ignore their Boolean. The _w_params variants look at their
// parameters only for null: create then returns null, initialize returns an error, and finalize
// returns OK without touching the sample, while delete ignores them altogether. Conversion to and
// from CDR buffers or text answers UNSUPPORTED, and the type code is null, so callers have to be
// ready for both.
#define DDS_DISCOVERY_PLUGIN_DEFINE(T_)                                                                                \
    DDS_C_API struct PRESTypePlugin *T_##Plugin_new(void) { return Plugin<T_>::newTable(); }                           \
    DDS_C_API void T_##Plugin_delete(struct PRESTypePlugin *self) { OVXOsapiHeap_freeStructure(self); }                \
    DDS_C_API void *T_##Plugin_onParticipantAttached(void *registration_data,                                          \
                                                     const PRESTypePluginParticipantInfo *info, int top,               \
                                                     void *container, const DDS_TypeCode *type_code) {                 \
        return Plugin<T_>::onParticipantAttached(registration_data, info, top, container, type_code);                  \
    }                                                                                                                  \
    DDS_C_API void T_##Plugin_onParticipantDetached(void *participant_data) {                                          \
        Plugin<T_>::onParticipantDetached(participant_data);                                                           \
    }                                                                                                                  \
    DDS_C_API void *T_##Plugin_onEndpointAttached(void *participant_data, const PRESTypePluginEndpointInfo *info,      \
                                                  int top, void *container, void *listener) {                          \
        return Plugin<T_>::onEndpointAttached(participant_data, info, top, container, listener);                       \
    }                                                                                                                  \
    DDS_C_API void T_##Plugin_onEndpointDetached(void *endpoint_data) {                                                \
        Plugin<T_>::onEndpointDetached(endpoint_data);                                                                 \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_copy(void *endpoint_data, void *dst, const void *src) {                                   \
        return Plugin<T_>::copy(endpoint_data, dst, src);                                                              \
    }                                                                                                                  \
    DDS_C_API void *T_##Plugin_createSample(void *endpoint_data) { return Plugin<T_>::create(endpoint_data); }         \
    DDS_C_API void T_##Plugin_destroySample(void *endpoint_data, void *sample) {                                       \
        Plugin<T_>::destroy(endpoint_data, sample);                                                                    \
    }                                                                                                                  \
    DDS_C_API void *T_##Plugin_getSample(void *endpoint_data) { return Plugin<T_>::getSample(endpoint_data); }         \
    DDS_C_API void T_##Plugin_returnSample(void *endpoint_data, void *sample) {                                        \
        Plugin<T_>::returnSample(endpoint_data, sample);                                                               \
    }                                                                                                                  \
    DDS_C_API void *T_##Plugin_getKey(void *endpoint_data) { return Plugin<T_>::getKey(endpoint_data); }               \
    DDS_C_API void T_##Plugin_returnKey(void *endpoint_data, void *key) { Plugin<T_>::returnKey(endpoint_data, key); } \
    DDS_C_API int T_##Plugin_instanceToKeyHash(void *endpoint_data, PRESTypePluginKeyHash *key_hash,                   \
                                               const void *instance) {                                                 \
        return Plugin<T_>::instanceToKeyHash(endpoint_data, key_hash, instance);                                       \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_instanceToKey(void *endpoint_data, void *key, const void *instance) {                     \
        return Plugin<T_>::instanceToKey(endpoint_data, key, instance);                                                \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_keyToInstance(void *endpoint_data, void *instance, const void *key) {                     \
        return Plugin<T_>::keyToInstance(endpoint_data, instance, key);                                                \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_getKeyKind(void) { return Plugin<T_>::getKeyKind(); }                                     \
    DDS_C_API std::uint32_t T_##Plugin_getSerializedKeyMaxSize(void *endpoint_data, int include_encapsulation,         \
                                                               std::uint16_t encapsulation_id,                         \
                                                               std::uint32_t current_alignment) {                      \
        return Plugin<T_>::keyMaxSize(endpoint_data, include_encapsulation, encapsulation_id, current_alignment);      \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_serializeKey(void *endpoint_data, const void *sample, OVXCdrStream *stream,               \
                                          int serialize_encapsulation, std::uint16_t encapsulation_id,                 \
                                          int serialize_key, void *endpoint_plugin_qos) {                              \
        return Plugin<T_>::serializeKey(endpoint_data, sample, stream, serialize_encapsulation, encapsulation_id,      \
                                        serialize_key, endpoint_plugin_qos);                                           \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_deserializeKey(void *endpoint_data, void **samples, int *drop_sample,                     \
                                            OVXCdrStream *stream, int deserialize_encapsulation, int deserialize_key,  \
                                            void *endpoint_plugin_qos) {                                               \
        return Plugin<T_>::deserializeKey(endpoint_data, samples, drop_sample, stream, deserialize_encapsulation,      \
                                          deserialize_key, endpoint_plugin_qos);                                       \
    }                                                                                                                  \
    DDS_C_API int T_##Plugin_deserializeKeySample(void *endpoint_data, void *sample, OVXCdrStream *stream,             \
                                                  int deserialize_encapsulation, int deserialize_key,                  \
                                                  void *endpoint_plugin_qos) {                                         \
        return Plugin<T_>::deserializeKeySample(endpoint_data, sample, stream, deserialize_encapsulation,              \
                                                deserialize_key, endpoint_plugin_qos);                                 \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                       \
                                                             const char *type_name) {                                  \
        return Plugin<T_>::registerType(participant, type_name);                                                       \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                     \
                                                               const char *type_name) {                                \
        return participant == nullptr ? DDS_RETCODE_ERROR                                                              \
                                      : DDS_ParticipantHead_unregisterTypeI(participant, type_name);                   \
    }                                                                                                                  \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void) { return ddsdiscovery::Traits<T_>::typeName; }           \
    DDS_C_API const DDS_TypeCode *T_##TypeSupport_get_typecode(void) { return nullptr; }                               \
    DDS_C_API T_ *T_##TypeSupport_create_data(void) { return TypeSupport<T_>::create(); }                              \
    DDS_C_API T_ *T_##TypeSupport_create_data_ex(DDS_Boolean) { return TypeSupport<T_>::create(); }                    \
    DDS_C_API T_ *T_##TypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params) {                     \
        return params == nullptr ? nullptr : TypeSupport<T_>::create();                                                \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(T_ *sample) { return TypeSupport<T_>::destroy(sample); }    \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(T_ *sample, DDS_Boolean) {                               \
        return TypeSupport<T_>::destroy(sample);                                                                       \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(T_ *sample,                                        \
                                                                    const DDS_TypeDeallocationParams_t *) {            \
        return TypeSupport<T_>::destroy(sample);                                                                       \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(T_ *sample) {                                           \
        return TypeSupport<T_>::initialize(sample);                                                                    \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(T_ *sample, DDS_Boolean) {                           \
        return TypeSupport<T_>::initialize(sample);                                                                    \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(T_ *sample,                                    \
                                                                        const DDS_TypeAllocationParams_t *p) {         \
        return p == nullptr ? DDS_RETCODE_ERROR : TypeSupport<T_>::initialize(sample);                                 \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(T_ *sample) { return TypeSupport<T_>::finalize(sample); } \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(T_ *sample, DDS_Boolean) {                             \
        return TypeSupport<T_>::finalize(sample);                                                                      \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(T_ *sample,                                      \
                                                                      const DDS_TypeDeallocationParams_t *p) {         \
        return p == nullptr ? DDS_RETCODE_OK : TypeSupport<T_>::finalize(sample);                                      \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(T_ *dst, const T_ *src) {                                     \
        return dst != nullptr && src != nullptr && ddsdiscovery::Traits<T_>::copy(dst, src) ? DDS_RETCODE_OK           \
                                                                                            : DDS_RETCODE_ERROR;       \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *, DDS_UnsignedLong *, const T_ *) {  \
        return DDS_RETCODE_UNSUPPORTED;                                                                                \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer_ex(char *, DDS_UnsignedLong *, const T_ *, \
                                                                               DDS_DataRepresentationId_t) {           \
        return DDS_RETCODE_UNSUPPORTED;                                                                                \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(T_ *, const char *,                    \
                                                                                DDS_UnsignedLong) {                    \
        return DDS_RETCODE_UNSUPPORTED;                                                                                \
    }                                                                                                                  \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(const T_ *, char *, DDS_UnsignedLong *,                  \
                                                              const DDS_PrintFormatProperty *) {                       \
        return DDS_RETCODE_UNSUPPORTED;                                                                                \
    }                                                                                                                  \
    DDS_C_API void T_##TypeSupport_finalize(void) {}

extern "C" {

// Each line defines the full set of C functions for one type and instantiates both templates for
// it. Another discovery type would need its traits specialization as well as a line here.
DDS_DISCOVERY_PLUGIN_DEFINE(DDS_ParticipantBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DEFINE(DDS_PublicationBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DEFINE(DDS_SubscriptionBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DEFINE(DDS_TopicBuiltinTopicData)

DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data(void) {
    // Built from the type's own initialize and finalize functions, without going through the
    // traits. Release the result with destroy_data below, which uses the matching pair.
    auto *sample =
        OVXOsapiHeap_allocateStructure<DDS_ParticipantBuiltinTopicData>("struct DDS_ParticipantBuiltinTopicData");
    if (sample != nullptr && !DDS_ParticipantBuiltinTopicData_initialize(sample)) {
        // After a failed initialization only the structure is freed and finalize is not called, so
        // initialize has to leave nothing behind when it fails.
        OVXOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

// The Boolean has no effect; the sample is the same one create_data makes.
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean) {
    return DDS_ParticipantBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *) {
    // The parameters are not even checked for null. A null pointer still yields a sample here,
    // whereas the type support's create_data_w_params returns null for it.
    return DDS_ParticipantBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(DDS_ParticipantBuiltinTopicData *sample) {
    // A null sample is ignored, so a failed create_data needs no special treatment by the caller.
    if (sample == nullptr) {
        return;
    }
    // The members go before the structure, because finalize has to read the sample to find what it
    // holds.
    DDS_ParticipantBuiltinTopicData_finalize(sample);
    OVXOsapiHeap_freeStructure(sample);
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_ParticipantBuiltinTopicData *sample,
                                                                            DDS_Boolean) {
    // The Boolean does not limit what is released: the sample is finalized and freed in full.
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_ParticipantBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *) {
    // As with the creating variant, the parameters are ignored, so null is accepted for them and
    // the whole sample is released.
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataTypeSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample) {
    // Uses the plug-in support's printer, with null and 0 for its two remaining arguments.
    DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

// Goes through the pool's key callback, so a key made here is zeroed in the same way. The local
// starts as null and is null again if the allocation fails, which is what the caller then gets.
DDS_C_API DDS_BuiltinTopicKey_t *DDS_ParticipantBuiltinTopicDataPluginSupport_createKey(void) {
    void *key = nullptr;
    createKey(&key, nullptr);
    return static_cast<DDS_BuiltinTopicKey_t *>(key);
}

// Takes the pointer by value, so unlike the pool's destroyKey it cannot clear the caller's copy.
// The caller must not use that copy afterwards.
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(DDS_BuiltinTopicKey_t *key) {
    OVXOsapiHeap_freeStructure(key);
}

}  // extern "C"
