// The dynamic-data type plug-in: the table through which the core creates,
// copies, serializes, deserializes, sizes and keys the samples of a type
// registered through a dynamic-data type support.
//
// A sample, as the core passes it, is a DDS_DynamicData handle. Its values
// are in the interpreter's layout, so every serialization, size and key
// hash is the interpreter's over the type support's prepared programs; only
// a sample in CDR form is written as its stored bytes.
//
// Endpoints build on the core's default endpoint data: its sample pool
// holds handles made here (reader samples are marked reader-owned), its key
// pool whole samples (a key is a sample of the type), and its temporary
// sample serves the key hashes of serialized samples. Readers of a type
// whose property asks to keep samples serialized keep each received
// sample's bytes in the pool sample's CDR form; such a sample's buffer is
// reused by the next reception that fits in it.
//
// Locks: none. The registration data is read-only after creation except
// maxSerializedSizeXcdr2 (atomic); the core serializes the calls on one
// endpoint's temporary sample.
#include "src/dynamicdata/TypePlugin.h"
#include "src/runtime/Arguments.h"

#include <cstring>

#include "core/log/CdrTemplates.h"
#include "core/osapi/Heap.h"

namespace {

// Returned by the maximum-size functions both for a type without a bound and for a size that
// overflows, and used by sampleSize as the largest size it will report.
constexpr std::uint32_t kUnboundedSize = PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE;

using DefaultEndpointData = PRESTypePluginDefaultEndpointData;

// What a dynamic-data endpoint adds to the core's default endpoint data.
struct DDS_DynamicData2TypePluginEndpointData {
    // Borrowed from the participant's user data. Detaching an endpoint frees this record but not
    // the registration data it points to.
    DDS_DynamicData2PluginSupport *pluginSupport;
    std::int32_t endpointKind;
    // Set at attach for a reader whose type property asks for it. deserializeAs combines it with
    // conditions on the call and the sample before it keeps any bytes.
    bool keepSerialized;
};

// Null when the endpoint data is null, and also until onEndpointAttached has stored the record in
// userData, so whatever goes through here depends on that assignment.
DDS_DynamicData2TypePluginEndpointData *endpointOf(void *endpointData) {
    auto *ed = static_cast<DefaultEndpointData *>(endpointData);
    return ed == nullptr ? nullptr : static_cast<DDS_DynamicData2TypePluginEndpointData *>(ed->userData);
}

const DDS_DynamicData2PluginSupport *supportOf(void *endpointData) {
    DDS_DynamicData2TypePluginEndpointData *e = endpointOf(endpointData);
    return e == nullptr ? nullptr : e->pluginSupport;
}

// Accepts a null handle, and a handle without an object yields null too, so callers need one test
// for both cases.
DDS_DynamicData2 *objectOf(const void *sample) {
    return sample == nullptr ? nullptr : static_cast<const DDS_DynamicData *>(sample)->_impl;
}

// Unlike supportOf, this dereferences its argument at once: callers must have ruled out a null
// support first.
const OVXXCdrInterpreterPrograms *programsOf(const DDS_DynamicData2PluginSupport *support) {
    return &support->prepared->programs;
}

const OVXXCdrLayout *layoutOf(const DDS_DynamicData2PluginSupport *support) {
    return OVXXCdrInterpreterPrograms_getLayout(programsOf(support));
}

// ------------------------------------------------------------ samples

void deleteSample(void **slot, void *) {
    // Clearing the slot keeps the deleted handle from being reached through it again. The second
    // parameter is there to fit the pool's callback signature and is ignored.
    if (slot != nullptr) {
        DDS_DynamicData_delete(static_cast<DDS_DynamicData *>(*slot));
        *slot = nullptr;
    }
}

// Pool samples of the endpoint: readers lend theirs to the application.
int createEndpointSample(void **slot, void *param) {
    const auto *e = static_cast<const DDS_DynamicData2TypePluginEndpointData *>(param);
    DDS_DynamicData *sample =
        DDS_DynamicData2TypePlugin_newSampleI(e->pluginSupport, "DDS_DynamicData2TypePlugin_create_endpoint_sample");
    // The mark is what deserializeAs later looks for: a sample without it is interpreted even when
    // the endpoint keeps samples serialized.
    if (sample != nullptr && e->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER) {
        sample->_impl->flags |= DDS_DYNAMICDATA2_FLAG_READER_OWNED;
    }
    *slot = sample;
    // On failure the slot has already been set to null, so the caller sees both a zero result and
    // an empty slot.
    return sample != nullptr;
}

// The parameter here is the registration data, not the endpoint record that createEndpointSample
// takes; the two must match what onEndpointAttached passes for each callback. With no return
// value, a failure shows as a null slot.
void createEndpointKey(void **slot, void *param) {
    *slot = DDS_DynamicData2TypePlugin_newSampleI(static_cast<const DDS_DynamicData2PluginSupport *>(param),
                                                  "DDS_DynamicData2TypePlugin_create_endpoint_key");
}

// Samples made here do not get the reader-owned mark that createEndpointSample sets, so
// deserializing into one does not keep the received bytes.
void *createPluginSample(void *endpointData) {
    const DDS_DynamicData2PluginSupport *support = supportOf(endpointData);
    return support == nullptr
               ? nullptr
               : DDS_DynamicData2TypePlugin_newSampleI(support, "DDS_DynamicData2TypePlugin_create_plugin_sample");
}

// The address taken is that of the local parameter, so the caller's own pointer is not cleared and
// must not be used afterwards.
void destroyPluginSample(void *, void *sample) { deleteSample(&sample, nullptr); }

// Needs no endpoint data, which lets the same function fill the copy slot and both key conversion
// slots of the table.
int copySample(void *, void *dst, const void *src) {
    return DDS_DynamicData2_copyAnyFormI(static_cast<DDS_DynamicData *>(dst), static_cast<const DDS_DynamicData *>(src),
                                         "DDS_DynamicData2TypePlugin_copy");
}

// Lends the stored bytes of a sample in CDR form without copying them. The pointer belongs to the
// sample and stays good only while the sample keeps that buffer and its contents.
const char *getSampleCdrBuffer(void *, const void *sample, DDS_UnsignedLong *length) {
    const char *const method = "DDS_DynamicData2TypePlugin_get_sample_cdr_buffer";
    const DDS_DynamicData2 *object = objectOf(sample);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return nullptr;
    }
    // A sample in interpreted form is an ordinary answer of null, with nothing logged here. It is
    // tested before the length pointer, so in this case the length is neither required nor
    // written.
    if (!DDS_DynamicData2_isCdrI(object)) {
        return nullptr;
    }
    if (DDS_Argument_isMissingI(length, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "size")) {
        return nullptr;
    }
    *length = object->cdrBufferLength;
    return reinterpret_cast<const char *>(object->cdrBuffer);
}

// ------------------------------------------------ participants and endpoints

void *onParticipantAttached(void *registrationData, const PRESTypePluginParticipantInfo *info, int, void *,
                            const DDS_TypeCode *) {
    const char *const method = "DDS_DynamicData2TypePlugin_on_participant_attached";
    if (registrationData == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_GET_FAILURE_s, "registration data");
        return nullptr;
    }
    PRESTypePluginDefaultParticipantData *pd = PRESTypePluginDefaultParticipantData_new(info);
    if (pd == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    // This is how the registration data travels on: onEndpointAttached reads it back from the
    // participant data. It is borrowed, and onParticipantDetached hands over just the participant
    // data for deletion.
    pd->userData = registrationData;
    return pd;
}

void onParticipantDetached(void *participantData) {
    PRESTypePluginDefaultParticipantData_delete(static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
}

// Declared ahead of their definitions because attaching an endpoint computes sizes with them and
// passes their addresses to the writer pool.
std::uint32_t maxSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment);
std::uint32_t sampleSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment,
                         const void *sample);

// Builds the endpoint in a fixed order: record, default endpoint data, link between the two,
// sizes, then the writer pool. Each failure releases what was built before it and returns null.
void *onEndpointAttached(void *participantData, const PRESTypePluginEndpointInfo *info, int, void *, void *) {
    const char *const method = "DDS_DynamicData2TypePlugin_on_endpoint_attached";
    auto *pd = static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
    if (pd == nullptr || pd->userData == nullptr) {
        return nullptr;
    }
    auto *support = static_cast<DDS_DynamicData2PluginSupport *>(pd->userData);
    auto *e = OVXOsapiHeap_allocateStructure<DDS_DynamicData2TypePluginEndpointData>(
        "DDS_DynamicData2TypePluginEndpointData");
    if (e == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "endpoint data");
        return nullptr;
    }
    // All fields are filled before the default endpoint data is created, because
    // createEndpointSample receives this record as its parameter and reads the support and the
    // endpoint kind from it.
    e->pluginSupport = support;
    // Without endpoint information the kind falls back to writer, so such an endpoint keeps
    // nothing serialized and goes on to the writer pool step.
    e->endpointKind = info != nullptr ? info->endpointKind : PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    e->keepSerialized =
        e->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && support->typeProperty.serialization.keep_serialized;
    // The callbacks come in create and delete pairs, each followed by its own parameter: the
    // record for samples, the registration data for keys. deleteSample serves both since a key is
    // a whole sample.
    DefaultEndpointData *ed = PRESTypePluginDefaultEndpointData_newWithNotification(
        pd, info, &createEndpointSample, e, &deleteSample, e, &createEndpointKey, support, &deleteSample, support);
    if (ed == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "endpointData");
        OVXOsapiHeap_freeStructure(e);
        return nullptr;
    }
    // Must come before the size calls and the writer pool: maxSize and sampleSize find the type
    // support through userData, and with it unset maxSize would return 0.
    ed->userData = e;
    ed->maxSizeSerializedSample = maxSize(ed, 0, OVX_CDR_ENCAPSULATION_CDR_BE, 0);
    // The size depends on the type support and not on the endpoint, so every attach for the type
    // stores the same value. Relaxed order is enough because no other data is published through
    // it.
    support->maxSerializedSizeXcdr2.store(maxSize(ed, 1, OVX_CDR_ENCAPSULATION_CDR2_BE, 0), std::memory_order_relaxed);
    if (e->endpointKind != PRES_TYPEPLUGIN_ENDPOINT_READER &&
        !PRESTypePluginDefaultEndpointData_createWriterPool(ed, info, &maxSize, ed, &sampleSize, ed)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "writer pool");
        // The default endpoint data goes first and the record after it, the same order as in
        // onEndpointDetached.
        PRESTypePluginDefaultEndpointData_delete(ed);
        OVXOsapiHeap_freeStructure(e);
        return nullptr;
    }
    return ed;
}

// The pool's samples are deleted through callbacks that read the record:
// it goes last.
void onEndpointDetached(void *endpointData) {
    // Read before the next call, since the pointer to the record lives inside the endpoint data
    // being deleted.
    DDS_DynamicData2TypePluginEndpointData *e = endpointOf(endpointData);
    PRESTypePluginDefaultEndpointData_delete(static_cast<DefaultEndpointData *>(endpointData));
    OVXOsapiHeap_freeStructure(e);
}

// ------------------------------------------------------------ serialization

bool writeHeaderOnly(OVXCdrStream &stream, std::uint16_t id) {
    // An unknown identifier is refused before the stream is touched, so a failure here leaves its
    // encoding as it was.
    if (!OVXCdrEncapsulation_isKnown(id)) {
        return false;
    }
    stream.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    return stream.writeEncapsulation(id);
}

// Shared by samples and keys; keyOnly selects the fields written and the word used in the log. The
// result is 1 on success and 0 on failure, and a failed body may already have written part of its
// output to the stream.
template <bool keyOnly>
int serializeAs(void *endpointData, const void *sample, OVXCdrStream *stream, int encapsulate, std::uint16_t id,
                int serializeBody, const char *method) {
    const DDS_DynamicData2PluginSupport *support = supportOf(endpointData);
    if (stream == nullptr || support == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, stream == nullptr ? "stream" : "endpoint data");
        return 0;
    }
    // The requested identifier is first resolved against the type's layout. The header-only path
    // and the body path both use the resolved one, so a header written alone matches a body
    // written in a later call.
    const std::uint16_t wire = DDS_DynamicData2_wireEncapsulationI(layoutOf(support), id);
    // Without a body the sample is not looked at and may be null. With neither header nor body
    // requested, the call succeeds and writes nothing.
    if (!serializeBody) {
        return !encapsulate || writeHeaderOnly(*stream, wire);
    }
    const DDS_DynamicData2 *object = objectOf(sample);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "sample")) {
        return 0;
    }
    // The stream's own failure state is checked as well as the result, so a write error recorded
    // in the stream is not reported as success.
    if (!DDS_DynamicData2_serializeToStreamI(object, *stream, encapsulate != 0, wire, keyOnly) || stream->failed()) {
        DDS_DynamicDataLog_exception(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, keyOnly ? "key" : "sample");
        return 0;
    }
    return 1;
}

template <bool keyOnly>
int deserializeAs(void *endpointData, void **sample, OVXCdrStream *stream, int decapsulate, int deserializeBody,
                  const char *method) {
    DDS_DynamicData2TypePluginEndpointData *e = endpointOf(endpointData);
    if (stream == nullptr || e == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, stream == nullptr ? "stream" : "endpoint data");
        return 0;
    }
    // Mirrors serializeAs: the sample is not needed when just the header is read, and a call that
    // asks for neither part succeeds without consuming anything.
    if (!deserializeBody) {
        return !decapsulate || DDS_DynamicData2_readEncapsulationI(*stream, method);
    }
    DDS_DynamicData2 *object = sample == nullptr ? nullptr : objectOf(*sample);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "sample")) {
        return 0;
    }
    // All four conditions must hold to keep the bytes. Keys are interpreted; the header must be
    // part of this call because the CDR form includes it; the endpoint must ask for it; and the
    // sample must be one of the reader's pool samples, which leaves out the temporary sample.
    const bool keep =
        !keyOnly && decapsulate && e->keepSerialized && (object->flags & DDS_DYNAMICDATA2_FLAG_READER_OWNED) != 0;
    if (!DDS_DynamicData2_deserializeFromStreamI(object, *stream, decapsulate != 0, keyOnly, keep)) {
        DDS_DynamicDataLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, keyOnly ? "key" : "sample");
        return 0;
    }
    return 1;
}

int serialize(void *ed, const void *sample, OVXCdrStream *stream, int encapsulate, std::uint16_t id, int body, void *) {
    return serializeAs<false>(ed, sample, stream, encapsulate, id, body, "DDS_DynamicData2TypePlugin_serialize");
}

int deserialize(void *ed, void **sample, int *, OVXCdrStream *stream, int decapsulate, int body, void *) {
    return deserializeAs<false>(ed, sample, stream, decapsulate, body, "DDS_DynamicData2TypePlugin_deserialize");
}

int serializeKey(void *ed, const void *sample, OVXCdrStream *stream, int encapsulate, std::uint16_t id, int body,
                 void *) {
    return serializeAs<true>(ed, sample, stream, encapsulate, id, body, "DDS_DynamicData2TypePlugin_serialize_key");
}

int deserializeKey(void *ed, void **sample, int *, OVXCdrStream *stream, int decapsulate, int body, void *) {
    return deserializeAs<true>(ed, sample, stream, decapsulate, body, "DDS_DynamicData2TypePlugin_deserialize_key");
}

// The key of a caller's sample (not a reference to one).
int deserializeKeySample(void *ed, void *sample, OVXCdrStream *stream, int decapsulate, int body, void *) {
    // The shared function expects a reference to a sample, so the address of the local parameter
    // is passed. The values still land in the caller's sample, as the handle itself is not
    // replaced.
    return deserializeAs<true>(ed, &sample, stream, decapsulate, body,
                               "DDS_DynamicData2TypePlugin_deserialize_key_sample");
}

// ------------------------------------------------------------------ sizes

template <bool keyOnly>
std::uint32_t maxSizeOf(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
    // A missing support gives 0, which is distinct from the unbounded marker. The size covers the
    // whole type or just its key, depending on keyOnly.
    const DDS_DynamicData2PluginSupport *support = supportOf(endpointData);
    if (support == nullptr) {
        return 0;
    }
    // Samples and keys have separate flags: a type with an unbounded non-key member can still have
    // a bounded key, and then keyMaxSize goes on to compute a real size.
    if (keyOnly ? support->keyUnbounded : support->sampleUnbounded) {
        return kUnboundedSize;
    }
    bool overflow = false;
    const std::uint32_t size = OVXXCdrSample_getMaxSerializedSize(programsOf(support), id, keyOnly,
                                                                  includeEncapsulation != 0, alignment, &overflow);
    // A bound too large to represent is reported as unbounded, so callers do not size a buffer
    // from a wrapped number.
    return overflow ? kUnboundedSize : size;
}

std::uint32_t maxSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
    return maxSizeOf<false>(endpointData, includeEncapsulation, id, alignment);
}

std::uint32_t keyMaxSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
    return maxSizeOf<true>(endpointData, includeEncapsulation, id, alignment);
}

// Unlike the maximum there is no unbounded case to handle, and the false argument asks for the
// whole sample rather than its key.
std::uint32_t minSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
    const DDS_DynamicData2PluginSupport *support = supportOf(endpointData);
    return support == nullptr ? 0
                              : OVXXCdrSample_getMinSerializedSize(programsOf(support), id, false,
                                                                   includeEncapsulation != 0, alignment);
}

// The sample walked over a counting stream that starts at the alignment;
// 0 when it cannot be serialized.
std::uint32_t sampleSize(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment,
                         const void *sample) {
    const DDS_DynamicData2 *object = objectOf(sample);
    if (object == nullptr) {
        return 0;
    }
    if (DDS_DynamicData2_isCdrI(object)) {
        // The stored bytes begin with the 4-byte encapsulation header, so 20 stored bytes count as
        // 20 with the header and 16 without. The requested identifier and alignment play no part,
        // because such a sample is written as stored.
        return includeEncapsulation ? object->cdrBufferLength : object->cdrBufferLength - 4;
    }
    const DDS_DynamicData2PluginSupport *support = supportOf(endpointData);
    // Without endpoint data the sample's own layout stands in, so a sample can still be measured.
    // The identifier is resolved as in serializeAs, so that the size matches what serialization
    // writes.
    const std::uint16_t wire =
        DDS_DynamicData2_wireEncapsulationI(support != nullptr ? layoutOf(support) : object->layout, id);
    // There is no buffer behind this stream; it is used for its position. Version and byte order
    // are those of the real output, since padding depends on the encoding version.
    OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncapsulation_version(wire),
                         OVXCdrEncapsulation_isLittleEndian(wire));
    // With a header the count starts at 0 and the alignment is ignored. Without one it starts at
    // the given offset, so that padding falls as it will in the real stream: with alignment 4 and
    // a walk ending at 20, the result is 16.
    const std::size_t start = includeEncapsulation ? 0 : alignment;
    if (!counter.seek(start) ||
        !DDS_DynamicData2_serializeToStreamI(object, counter, includeEncapsulation != 0, wire, false) ||
        counter.position() - start > kUnboundedSize) {
        return 0;
    }
    // The check above has limited the difference to a 32-bit value, so the cast loses nothing.
    return static_cast<std::uint32_t>(counter.position() - start);
}

// ------------------------------------------------------------------- keys

int keyedKind() { return PRES_TYPEPLUGIN_USER_KEY; }
int unkeyedKind() { return PRES_TYPEPLUGIN_NO_KEY; }

int instanceToKeyHash(void *endpointData, PRESTypePluginKeyHash *keyHash, const void *instance) {
    const auto *ed = static_cast<const DefaultEndpointData *>(endpointData);
    // The endpoint can demand a digest even where the key would fit in the hash as it is. Without
    // endpoint data no digest is forced.
    const bool forceDigest = ed != nullptr && ed->forceMd5 != 0;
    if (keyHash == nullptr ||
        DDS_DynamicData2_computeKeyHashI(objectOf(instance), keyHash->value, forceDigest) != DDS_RETCODE_OK) {
        return 0;
    }
    // Set after the hash has succeeded; a failed call leaves the length untouched. A key hash is
    // 16 bytes whether it holds the key itself or an MD5 digest.
    keyHash->length = 16;
    return 1;
}

// Through the endpoint's temporary sample, which is interpreted whatever
// the endpoint keeps.
int serializedSampleToKeyHash(void *endpointData, OVXCdrStream *stream, PRESTypePluginKeyHash *keyHash, int decapsulate,
                              void *) {
    // Deserializes the whole sample and hashes the result with instanceToKeyHash, so a serialized
    // sample and an instance with the same key values go through the same computation, including
    // the forced digest.
    const char *const method = "DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash";
    auto *ed = static_cast<DefaultEndpointData *>(endpointData);
    DDS_DynamicData2 *temporary = ed == nullptr ? nullptr : objectOf(ed->tempSample);
    if (temporary == nullptr || stream == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "endpoint data");
        return 0;
    }
    // Overwrites whatever the temporary sample held, which is why calls on one endpoint must not
    // overlap. The last two arguments ask for all fields, not just the key, and for interpreted
    // values rather than kept bytes.
    if (!DDS_DynamicData2_deserializeFromStreamI(temporary, *stream, decapsulate != 0, false, false)) {
        DDS_DynamicDataLog_exception(method, OVX_CDR_LOG_DESERIALIZE_FAILURE_s, "sample");
        return 0;
    }
    if (!instanceToKeyHash(ed, keyHash, ed->tempSample)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s, "error generating keyhash");
        return 0;
    }
    return 1;
}

}  // namespace

// Chooses the copy by the form of the source: interpreted values go through the public copy, and a
// sample in CDR form has that form copied. The target's own form does not enter into the choice.
bool DDS_DynamicData2_copyAnyFormI(DDS_DynamicData *dst, const DDS_DynamicData *src, const char *method) {
    DDS_DynamicData2 *target = objectOf(dst);
    const DDS_DynamicData2 *source = objectOf(src);
    if (target == nullptr || source == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, target == nullptr ? "dst" : "src");
        return false;
    }
    if (!DDS_DynamicData2_isCdrI(source)) {
        return DDS_DynamicData_copy(dst, src) == DDS_RETCODE_OK;
    }
    // A target that is bound to a member, or has a member bound, cannot take over the CDR form and
    // is refused before anything in it changes. This test guards the CDR path; the other path
    // relies on DDS_DynamicData_copy for its own checks.
    if ((target->flags & (DDS_DYNAMICDATA2_FLAG_BOUND | DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER)) != 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "dst (bound)");
        return false;
    }
    return DDS_DynamicData2_copyCdrFormI(target, source, method) == DDS_RETCODE_OK;
}

// Makes a handle and its object together or neither. The caller owns the result and releases it as
// deleteSample does. The method name is passed in so that a failure is logged under the operation
// that needed the sample.
DDS_DynamicData *DDS_DynamicData2TypePlugin_newSampleI(const DDS_DynamicData2PluginSupport *support,
                                                       const char *method) {
    auto *handle = OVXOsapiHeap_allocateStructure<DDS_DynamicData>("DDS_DynamicData");
    if (handle == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_DynamicData");
        return nullptr;
    }
    handle->_impl = DDS_DynamicData2_newPreparedI(support->prepared, &support->typeProperty.data, method);
    if (handle->_impl == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "DynamicData object");
        // The handle has no object yet, so just its own structure is released rather than going
        // through the full sample delete.
        OVXOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    return handle;
}

// Every key slot is filled whether or not the type has a key; the key kind
// alone tells them apart. The keep-serialized slot is only ever tested for
// being set: it holds the registration data, which stays the same for every
// table of the type, so registering a type support again under the same
// name finds an equal table.
PRESTypePlugin *DDS_DynamicData2TypePlugin_newI(DDS_DynamicData2PluginSupport *support) {
    const char *const method = "DDS_DynamicData2TypePlugin_new";
    auto *t = OVXOsapiHeap_allocateStructure<PRESTypePlugin>("struct PRESTypePlugin");
    if (t == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "struct PRESTypePlugin");
        return nullptr;
    }
    // Slots that are not assigned below therefore read as null, which also makes two tables built
    // from the same support agree in them.
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    t->onParticipantAttached = &onParticipantAttached;
    t->onParticipantDetached = &onParticipantDetached;
    t->onEndpointAttached = &onEndpointAttached;
    t->onEndpointDetached = &onEndpointDetached;
    t->copySample = &copySample;
    t->createSample = &createPluginSample;
    t->destroySample = &destroyPluginSample;
    t->instanceToKeyHash = &instanceToKeyHash;
    t->serializedSampleToKeyHash = &serializedSampleToKeyHash;
    t->serialize = &serialize;
    t->deserialize = &deserialize;
    t->getSample = &PRESTypePluginDefaultEndpointData_getSample;
    t->returnSample = &PRESTypePluginDefaultEndpointData_returnSample;
    // The slot is an untyped pointer, so the compiler does not check the signature: a change to
    // the function's parameters has to be matched by whoever casts the pointer back. The same goes
    // for deserializeKeySample below.
    t->getSampleCdrBuffer = reinterpret_cast<void *>(&getSampleCdrBuffer);
    t->getSerializedSampleMaxSize = &maxSize;
    t->getSerializedSampleMinSize = &minSize;
    t->getSerializedSampleSize = &sampleSize;
    // The choice is made once, when the table is built, so the kind functions need no access to
    // the type.
    t->getKeyKind = support->keyed ? &keyedKind : &unkeyedKind;
    t->getKey = &PRESTypePluginDefaultEndpointData_getKey;
    t->returnKey = &PRESTypePluginDefaultEndpointData_returnKey;
    t->getSerializedKeyMaxSize = &keyMaxSize;
    // A key is held as a whole sample, so both conversions are plain copies. Non-key fields are
    // carried along as well, and no key fields are picked out.
    t->instanceToKey = &copySample;
    t->keyToInstance = &copySample;
    t->serializeKey = &serializeKey;
    t->deserializeKey = &deserializeKey;
    t->deserializeKeySample = reinterpret_cast<void *>(&deserializeKeySample);
    t->typeCode = support->prepared->type;
    t->optimizedTypeCode = OVXXCdrLayout_getTypeCode(layoutOf(support));
    t->typePluginVersion.tag = PRES_TYPEPLUGIN_TAG_DYNAMIC_DATA;
    t->typePluginVersion.version = 2;
    t->getBuffer = &PRESTypePluginDefaultEndpointData_getBuffer;
    t->returnBuffer = &PRESTypePluginDefaultEndpointData_returnBuffer;
    t->endpointTypeName = DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME;
    t->keepSerialized = support->typeProperty.serialization.keep_serialized ? support : nullptr;
    t->zeroCopy = static_cast<std::uint32_t>(support->zeroCopySupported);
    return t;
}

extern "C" {

const char *const DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME = "@DynamicData";

PRESTypePlugin *DDS_DynamicDataTypePlugin_newI(void *, DDS_DynamicDataTypeSupport *type_support) {
    // A null or incomplete type support yields null without a log message, unlike the allocation
    // failure in the function called below. The first parameter is ignored.
    if (type_support == nullptr || type_support->pluginSupport == nullptr) {
        return nullptr;
    }
    return DDS_DynamicData2TypePlugin_newI(type_support->pluginSupport);
}

// Releases the table alone. The type codes and the registration data it points to belong to the
// type support and are left as they are.
void DDS_DynamicDataTypePlugin_delete(PRESTypePlugin *self) { OVXOsapiHeap_freeStructure(self); }

}  // extern "C"
