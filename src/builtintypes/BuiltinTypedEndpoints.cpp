// The builtin types' typed writers and readers: the template instances, the
// string writer's own sample creation, the registration of the types with
// a participant, and the operations that take a key or octets given apart
// and build the sample in their own frame.
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/generic/dds_c_data_TDataReader_impl.h"
#include "dds_c/generic/dds_c_data_TDataWriter_impl.h"
#include "src/builtintypes/BuiltinTypesImpl.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/ParticipantTypes.h"

// ------------------------------------------------------- template instances

namespace {

// The writers vet each sample against the bounds of their participant.
DDS_ReturnCode_t checkString(DDS_DataWriter *self, const char *sample, const char *method) {
    // A plain string has neither key nor octets, so the key place gets nullptr and the octet count
    // 0. The sample is forwarded as it is, even when null, since no member of it has to be read
    // here; the three structure checks below do need a null test first.
    return DDS_BuiltinTypes_check_boundsI(self, PRES_BUILTIN_TYPE_STRING, nullptr, sample, 0, method);
}
// A null sample counts as within bounds, because the key and value could not be read from it. This
// check judges bounds alone, so DDS_RETCODE_OK from it does not mean that a sample is present.
DDS_ReturnCode_t checkKeyedString(DDS_DataWriter *self, const DDS_KeyedString *sample, const char *method) {
    return sample == nullptr ? DDS_RETCODE_OK
                             : DDS_BuiltinTypes_check_boundsI(self, PRES_BUILTIN_TYPE_KEYED_STRING, sample->key,
                                                              sample->value, 0, method);
}
// Only the number of octets matters for the bounds, so the octet pointer is not handed over. A
// sample of 5 octets is checked as no key, no string and length 5.
DDS_ReturnCode_t checkOctets(DDS_DataWriter *self, const DDS_Octets *sample, const char *method) {
    return sample == nullptr ? DDS_RETCODE_OK
                             : DDS_BuiltinTypes_check_boundsI(self, PRES_BUILTIN_TYPE_OCTETS, nullptr, nullptr,
                                                              sample->length, method);
}
// Both the key and the octet count are checked in one call, with nullptr in the string's place.
// The type constant has to match the arguments filled in, as it tells the shared check which kind
// of sample it is given.
DDS_ReturnCode_t checkKeyedOctets(DDS_DataWriter *self, const DDS_KeyedOctets *sample, const char *method) {
    return sample == nullptr ? DDS_RETCODE_OK
                             : DDS_BuiltinTypes_check_boundsI(self, PRES_BUILTIN_TYPE_KEYED_OCTETS, sample->key,
                                                              nullptr, sample->length, method);
}

}  // namespace

// A string sample is the caller's pointer: there is no pooled sample to
// lend, so the string writer refuses loans; the structure types lend.
DDS_DATAWRITER_DEFINE_CHECKED(DDS_StringDataWriter, char, DDS_C_API, DDS_StringTYPENAME, DDS_DATAWRITER_SAMPLE_ADDRESS,
                              checkString)
DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(DDS_KeyedStringDataWriter, DDS_KeyedString, DDS_C_API, DDS_KeyedStringTYPENAME,
                                      DDS_DATAWRITER_SAMPLE_POINTER, checkKeyedString, DDS_DATAWRITER_LOANS_LENT)
DDS_DATAWRITER_DEFINE_CREATE_DATA(DDS_KeyedStringDataWriter, DDS_KeyedString, DDS_C_API, DDS_KeyedStringTypeSupport)
DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(DDS_OctetsDataWriter, DDS_Octets, DDS_C_API, DDS_OctetsTYPENAME,
                                      DDS_DATAWRITER_SAMPLE_POINTER, checkOctets, DDS_DATAWRITER_LOANS_LENT)
DDS_DATAWRITER_DEFINE_CREATE_DATA(DDS_OctetsDataWriter, DDS_Octets, DDS_C_API, DDS_OctetsTypeSupport)
DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets, DDS_C_API, DDS_KeyedOctetsTYPENAME,
                                      DDS_DATAWRITER_SAMPLE_POINTER, checkKeyedOctets, DDS_DATAWRITER_LOANS_LENT)
DDS_DATAWRITER_DEFINE_CREATE_DATA(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets, DDS_C_API, DDS_KeyedOctetsTypeSupport)

DDS_DATAREADER_DEFINE(DDS_StringDataReader, DDS_StringSeq, char *, DDS_C_API, DDS_StringTYPENAME)
DDS_DATAREADER_DEFINE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString, DDS_C_API,
                      DDS_KeyedStringTYPENAME)
DDS_DATAREADER_DEFINE(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets, DDS_C_API, DDS_OctetsTYPENAME)
DDS_DATAREADER_DEFINE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets, DDS_C_API,
                      DDS_KeyedOctetsTYPENAME)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_KeyedStringDataReader, DDS_KeyedString, DDS_C_API)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_OctetsDataReader, DDS_Octets, DDS_C_API)
DDS_DATAREADER_DEFINE_NEXT_SAMPLE(DDS_KeyedOctetsDataReader, DDS_KeyedOctets, DDS_C_API)

namespace {

// The temporary sample of an operation on a key alone: the value is an
// empty string or no octets, never anything the caller must own.
DDS_KeyedString keySample(const char *key, DDS_KeyedString *) {
    // The key is borrowed and not copied, so the sample is usable only as long as the caller's
    // key. The casts are needed because the members are plain char *. The empty value is a string
    // literal, so an operation given this sample must neither write through value nor free it.
    return DDS_KeyedString{const_cast<char *>(key), const_cast<char *>("")};
}
// The unnamed pointer is never read; its type alone picks between the two overloads, since C++
// cannot overload on the return type.
DDS_KeyedOctets keySample(const char *key, DDS_KeyedOctets *) {
    // The members are key, length and value in that order, so this is a sample with zero octets
    // and no octet buffer. The cast lets get_key_value_w_key write the key back through the same
    // pointer, where the caller's buffer was writable to begin with.
    return DDS_KeyedOctets{const_cast<char *>(key), 0, nullptr};
}

// Lets the macros further down name the sample type as a template argument.
// keySample<DDS_KeyedOctets>(key) passes a null DDS_KeyedOctets * as the tag and so yields {key,
// 0, nullptr}.
template <class S>
S keySample(const char *key) {
    // This resolves to the two-argument overloads and not back to the template, which takes one
    // argument. A new keyed type needs an overload of its own before the macros can be used with
    // it.
    return keySample(key, static_cast<S *>(nullptr));
}

// Points sample at the sequence's octets, copying them into a heap array
// only when the sequence has no contiguous buffer (a discontiguous loan);
// calls write and frees the copy. An empty sequence is written as no octets.
template <class S, class Write>
DDS_ReturnCode_t writeOctetSeq(S &sample, const DDS_OctetSeq *octets, const char *method, Write write) {
    // A missing sequence ends the call before the sample is touched or write is called. The name
    // passed in as method is that of the public function, so a message names what the application
    // called.
    if (DDS_TypedData_is_missingI(octets, method, "octets")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Relies on S having members called length and value, which is what lets one template serve
    // DDS_Octets and DDS_KeyedOctets. A key is left alone, so the caller must have set it
    // beforehand.
    sample.length = DDS_OctetSeq_get_length(octets);
    // In the usual case the sample borrows the sequence's own buffer and nothing is copied. The
    // sequence must therefore stay unchanged until write has returned.
    sample.value = DDS_OctetSeq_get_contiguous_bufferI(octets);
    // Records whether this function owns the octets. It stays null while the buffer is borrowed,
    // which keeps the release at the end from freeing memory that belongs to the sequence.
    DDS_Octet *copy = nullptr;
    // Both tests are needed. A null buffer with length 0 is just an empty sequence and goes on
    // without an allocation, while a null buffer with length 3 means the 3 octets lie apart and
    // have to be gathered into an array of 3.
    if (sample.value == nullptr && sample.length > 0) {
        copy = OVXOsapiHeap_allocateArray<DDS_Octet>(static_cast<std::size_t>(sample.length), "DDS_Octet");
        // Nothing has been written and nothing is held at this point, so returning directly leaks
        // nothing. The sample still has its length with a null value, which is why it must not go
        // on to write.
        if (copy == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_OUT_OF_RESOURCES_s, "initializing sample");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Fetching by index works without a contiguous buffer, which is the very case that leads
        // here. The loop fills the whole array, from 0 to length - 1, before the sample is pointed
        // at it.
        for (DDS_Long i = 0; i < sample.length; ++i) {
            copy[i] = DDS_OctetSeq_get(octets, i);
        }
        sample.value = copy;
    }
    // The callback decides which write variant runs and brings along the writer, handle, timestamp
    // or parameters. Its result is kept and not returned at once, so that the copy can be released
    // first.
    const DDS_ReturnCode_t rc = write(sample);
    // Runs whether the write succeeded or failed. Freeing here requires that write no longer needs
    // the octets once it has returned. Afterwards sample.value still holds the old address, which
    // does no harm as long as callers pass a local sample and drop it, as those below do.
    if (copy != nullptr) {
        OVXOsapiHeap_freeArray(copy);
    }
    return rc;
}

// The string reader's next sample. The untyped copy may replace a string
// that is too small for the sample (freeing it), so it never sees the
// caller's buffer: it fills a string of its own, which is copied into the
// caller's buffer when that holds it.
DDS_ReturnCode_t nextString(DDS_StringDataReader *self, char *received_data, DDS_SampleInfo *sample_info,
                            DDS_Boolean take) {
    // Reading and taking share this one name in the log, so a message does not tell which of the
    // two public functions was called.
    const char *const method = "DDS_StringDataReader_read_or_take_next_sampleI";
    // Tested before the reader is asked for anything, so that a take with nowhere to put the
    // string does not use up a sample. sample_info is left as it was.
    if (received_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_RETCODE_ERROR;
    }
    // Starting from null means there is no string yet that could be too small. Its address is
    // passed on because the copy may set or replace the pointer.
    char *incoming = nullptr;
    // take chooses between leaving the sample in the reader and removing it. Any result other than
    // DDS_RETCODE_OK, such as there being no sample, skips the copy below and is returned
    // unchanged.
    DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_next_sample_untypedI(self, &incoming, sample_info, take);
    // The order of the tests matters: incoming is looked at only after success, and the caller's
    // buffer is written only when there is a string to copy. Success with incoming still null
    // returns DDS_RETCODE_OK and leaves received_data unchanged.
    if (rc == DDS_RETCODE_OK && incoming != nullptr && !DDS_BuiltinTypes_copyStringIntoI(received_data, incoming)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_COPY_FAILURE_s, "sample");
        // By now the untyped call has already succeeded, and nothing here undoes it. After a take,
        // a caller who gets this code cannot expect the same sample from the next call.
        rc = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Reached on each path after the untyped call, failures included, since a string may have been
    // set by then. It has to follow the copy, which reads from incoming; received_data holds its
    // own characters and is not affected.
    DDS_String_free(incoming);
    return rc;
}

}  // namespace

extern "C" {

// Written by hand because the next-sample macro above is used for the three structure types only.
// A string sample is a char * that may be replaced, so it has to go through nextString and its
// interim string.
DDS_C_API DDS_ReturnCode_t DDS_StringDataReader_read_next_sample(DDS_StringDataReader *self, char *received_data,
                                                                 DDS_SampleInfo *sample_info) {
    // DDS_BOOLEAN_FALSE makes this a read, so the sample stays in the reader and can still be
    // taken later.
    return nextString(self, received_data, sample_info, DDS_BOOLEAN_FALSE);
}

// Differs from the read only in the flag passed on: a taken sample leaves the reader, so the
// buffer should be ready to receive the string before this is called.
DDS_C_API DDS_ReturnCode_t DDS_StringDataReader_take_next_sample(DDS_StringDataReader *self, char *received_data,
                                                                 DDS_SampleInfo *sample_info) {
    return nextString(self, received_data, sample_info, DDS_BOOLEAN_TRUE);
}

// --------------------------------------------------------- registration

#define BUILTIN_TYPE_REGISTRATION(T_)                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,      \
                                                             const char *type_name) {                 \
        if (participant == nullptr) {                                                                 \
            return DDS_RETCODE_ERROR;                                                                 \
        }                                                                                             \
        PRESTypePlugin *plugin = T_##Plugin_new();                                                    \
        if (plugin == nullptr) {                                                                      \
            return DDS_RETCODE_ERROR;                                                                 \
        }                                                                                             \
        const DDS_ReturnCode_t rc = DDS_ParticipantHead_registerTypeI(                                \
            participant, type_name, plugin, &DDS_ParticipantHead_of(participant)->builtin_type_info); \
        T_##Plugin_delete(plugin);                                                                    \
        return rc;                                                                                    \
    }                                                                                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,    \
                                                               const char *type_name) {               \
        return participant == nullptr ? DDS_RETCODE_ERROR                                             \
                                      : DDS_ParticipantHead_unregisterTypeI(participant, type_name);  \
    }

// Registering makes a plug-in, passes it with the participant's own builtin_type_info to the
// participant, and deletes it whether or not that succeeded. This order holds only while
// DDS_ParticipantHead_registerTypeI does not keep the plug-in pointer itself. The null test on
// participant must come first, since DDS_ParticipantHead_of is used to reach into it. A plug-in
// that cannot be made gives DDS_RETCODE_ERROR; otherwise the participant's own code is returned.
// Unregistering needs just the name, so no plug-in is made for it.
BUILTIN_TYPE_REGISTRATION(DDS_String)
BUILTIN_TYPE_REGISTRATION(DDS_KeyedString)
BUILTIN_TYPE_REGISTRATION(DDS_Octets)
BUILTIN_TYPE_REGISTRATION(DDS_KeyedOctets)

// -------------------------------------------------- string writer samples

DDS_C_API char *DDS_StringDataWriter_create_data_w_params(DDS_StringDataWriter *self,
                                                          const DDS_TypeAllocationParams_t *alloc_params) {
    const char *const method = "DDS_StringDataWriter_create_data_w_params";
    // The writer is tested first, and the second test is skipped when the first one fails, so with
    // both pointers null only the writer is reported.
    if (DDS_TypedData_is_missingI(self, method, "null writer") ||
        DDS_TypedData_is_missingI(alloc_params, method, "null alloc_params")) {
        return nullptr;
    }
    // The parameters must be present but their contents are not used, and neither is the writer:
    // each string writer makes the same kind of sample as the type support does.
    return DDS_StringTypeSupport_create_data();
}

// The default parameters are a real object and never null, so a null writer is the one argument
// error that can occur on this path.
DDS_C_API char *DDS_StringDataWriter_create_data(DDS_StringDataWriter *self) {
    return DDS_StringDataWriter_create_data_w_params(self, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
}

// The boolean tells whether the arguments were accepted. The sample itself is not tested here but
// goes to the type support as given.
DDS_C_API DDS_Boolean DDS_StringDataWriter_delete_data_w_params(DDS_StringDataWriter *self, char *sample,
                                                                const DDS_TypeDeallocationParams_t *dealloc_params) {
    const char *const method = "DDS_StringDataWriter_delete_data_w_params";
    // On either failure the sample has not been released and still belongs to the caller, who may
    // try again with valid arguments.
    if (DDS_TypedData_is_missingI(self, method, "null writer") ||
        DDS_TypedData_is_missingI(dealloc_params, method, "null dealloc_params")) {
        return DDS_BOOLEAN_FALSE;
    }
    (void)DDS_StringTypeSupport_delete_data(sample);
    // Ignoring the code of DDS_StringTypeSupport_delete_data hides no failure, because that
    // function has DDS_RETCODE_OK as its only result.
    return DDS_BOOLEAN_TRUE;
}

// Counterpart of create_data, with default parameters on both sides. A string made through this
// writer should come back here or to the variant with parameters.
DDS_C_API DDS_Boolean DDS_StringDataWriter_delete_data(DDS_StringDataWriter *self, char *sample) {
    return DDS_StringDataWriter_delete_data_w_params(self, sample, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT);
}

// ------------------------------------------------- octets given apart

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter *self, const DDS_Octet *octets,
                                                             DDS_Long length, const DDS_InstanceHandle_t *handle) {
    // The members are length and value in that order, the reverse of the argument order. The
    // octets are borrowed, so with length 4 the sample is {4, octets} and nothing is copied. The
    // cast drops const only because the member type has none; the sample itself is const.
    const DDS_Octets s{length, const_cast<DDS_Octet *>(octets)};
    // The sample lives in this frame and is gone on return, so this depends on the write not
    // holding on to its address.
    return DDS_OctetsDataWriter_write(self, &s, handle);
}

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_timestamp(DDS_OctetsDataWriter *self,
                                                                         const DDS_Octet *octets, DDS_Long length,
                                                                         const DDS_InstanceHandle_t *handle,
                                                                         const DDS_Time_t *source_timestamp) {
    // Built afresh in each variant, since a sample in the frame costs no allocation and so there
    // is no cleanup on any path.
    const DDS_Octets s{length, const_cast<DDS_Octet *>(octets)};
    return DDS_OctetsDataWriter_write_w_timestamp(self, &s, handle, source_timestamp);
}

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_params(DDS_OctetsDataWriter *self,
                                                                      const DDS_Octet *octets, DDS_Long length,
                                                                      DDS_WriteParams_t *params) {
    // params is not const, unlike the handle and timestamp of the other variants, so the write is
    // free to store results in it for the caller.
    const DDS_Octets s{length, const_cast<DDS_Octet *>(octets)};
    return DDS_OctetsDataWriter_write_w_params(self, &s, params);
}

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq(DDS_OctetsDataWriter *self, const DDS_OctetSeq *octets,
                                                                 const DDS_InstanceHandle_t *handle) {
    // Zeroed at first; writeOctetSeq sets both length and value before the write sees the sample.
    DDS_Octets s{};
    // Capturing by reference is fine because the callback runs inside writeOctetSeq and is not
    // kept. The sample comes back to it as x, which is s after the octets have been filled in.
    return writeOctetSeq(s, octets, "DDS_OctetsDataWriter_write_octets_seq",
                         [&](const DDS_Octets &x) { return DDS_OctetsDataWriter_write(self, &x, handle); });
}

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_timestamp(DDS_OctetsDataWriter *self,
                                                                             const DDS_OctetSeq *octets,
                                                                             const DDS_InstanceHandle_t *handle,
                                                                             const DDS_Time_t *source_timestamp) {
    DDS_Octets s{};
    // The handle and the timestamp travel in the capture, so writeOctetSeq needs to know nothing
    // of the differences between the write variants.
    return writeOctetSeq(s, octets, "DDS_OctetsDataWriter_write_octets_seq_w_timestamp", [&](const DDS_Octets &x) {
        return DDS_OctetsDataWriter_write_w_timestamp(self, &x, handle, source_timestamp);
    });
}

DDS_C_API DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_params(DDS_OctetsDataWriter *self,
                                                                          const DDS_OctetSeq *octets,
                                                                          DDS_WriteParams_t *params) {
    DDS_Octets s{};
    // A missing sequence or a failed allocation returns before the callback runs, and in those
    // cases params has not been touched.
    return writeOctetSeq(s, octets, "DDS_OctetsDataWriter_write_octets_seq_w_params",
                         [&](const DDS_Octets &x) { return DDS_OctetsDataWriter_write_w_params(self, &x, params); });
}

// ------------------------------------------------------ keys given apart

#define BUILTIN_KEY_OPERATIONS(TW_, S_)                                                                              \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key(TW_ *self, const char *key) {                       \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_register_instance(self, &s);                                                                    \
    }                                                                                                                \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key_w_timestamp(TW_ *self, const char *key,             \
                                                                             const DDS_Time_t *source_timestamp) {   \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_register_instance_w_timestamp(self, &s, source_timestamp);                                      \
    }                                                                                                                \
    DDS_C_API DDS_InstanceHandle_t TW_##_register_instance_w_key_w_params(TW_ *self, const char *key,                \
                                                                          DDS_WriteParams_t *params) {               \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_register_instance_w_params(self, &s, params);                                                   \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key(TW_ *self, const char *key,                           \
                                                               const DDS_InstanceHandle_t *handle) {                 \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_unregister_instance(self, &s, handle);                                                          \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key_w_timestamp(                                          \
        TW_ *self, const char *key, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) {        \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_unregister_instance_w_timestamp(self, &s, handle, source_timestamp);                            \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_unregister_instance_w_key_w_params(TW_ *self, const char *key,                  \
                                                                        DDS_WriteParams_t *params) {                 \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_unregister_instance_w_params(self, &s, params);                                                 \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key(TW_ *self, const char *key, const DDS_InstanceHandle_t *handle) { \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_dispose(self, &s, handle);                                                                      \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key_w_timestamp(                                                      \
        TW_ *self, const char *key, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) {        \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_dispose_w_timestamp(self, &s, handle, source_timestamp);                                        \
    }                                                                                                                \
    DDS_C_API DDS_ReturnCode_t TW_##_dispose_w_key_w_params(TW_ *self, const char *key, DDS_WriteParams_t *params) { \
        const S_ s = keySample<S_>(key);                                                                             \
        return TW_##_dispose_w_params(self, &s, params);                                                             \
    }

// Writers and readers alike. get_key_value_w_key: the sample's key is the
// caller's buffer, which receives the key.
#define BUILTIN_KEY_QUERIES(TE_, S_)                                                                                 \
    DDS_C_API DDS_ReturnCode_t TE_##_get_key_value_w_key(TE_ *self, char *key, const DDS_InstanceHandle_t *handle) { \
        S_ s = keySample<S_>(key);                                                                                   \
        return TE_##_get_key_value(self, &s, handle);                                                                \
    }                                                                                                                \
    DDS_C_API DDS_InstanceHandle_t TE_##_lookup_instance_w_key(TE_ *self, const char *key) {                         \
        const S_ s = keySample<S_>(key);                                                                             \
        return TE_##_lookup_instance(self, &s);                                                                      \
    }

// Each generated function wraps the key in a temporary sample and calls the ordinary operation of
// the same writer. For example, DDS_KeyedStringDataWriter_dispose_w_key(w, "a", h) builds {"a",
// ""} and calls DDS_KeyedStringDataWriter_dispose(w, &s, h). Registering and disposing are for
// writers, while the two queries are generated for readers too. In get_key_value_w_key the sample
// is not const, since the key is written through it into the caller's buffer; no size goes along
// with that buffer, so the caller must make it large enough for the key and its terminator.
BUILTIN_KEY_OPERATIONS(DDS_KeyedStringDataWriter, DDS_KeyedString)
BUILTIN_KEY_OPERATIONS(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets)
BUILTIN_KEY_QUERIES(DDS_KeyedStringDataWriter, DDS_KeyedString)
BUILTIN_KEY_QUERIES(DDS_KeyedOctetsDataWriter, DDS_KeyedOctets)
BUILTIN_KEY_QUERIES(DDS_KeyedStringDataReader, DDS_KeyedString)
BUILTIN_KEY_QUERIES(DDS_KeyedOctetsDataReader, DDS_KeyedOctets)

DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter *self,
                                                                        const char *key, const char *str,
                                                                        const DDS_InstanceHandle_t *handle) {
    // Key and string are both borrowed, in the member order key, then value. Both must stay valid
    // until the write returns; neither is copied or freed here.
    const DDS_KeyedString s{const_cast<char *>(key), const_cast<char *>(str)};
    // This is the typed write that was defined with checkKeyedString, so key and string are
    // subject to the same bounds as in a sample the caller builds.
    return DDS_KeyedStringDataWriter_write(self, &s, handle);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(
    DDS_KeyedStringDataWriter *self, const char *key, const char *str, const DDS_InstanceHandle_t *handle,
    const DDS_Time_t *source_timestamp) {
    // The two strings have the same type, so the compiler would not notice if they were swapped;
    // key has to stay first.
    const DDS_KeyedString s{const_cast<char *>(key), const_cast<char *>(str)};
    return DDS_KeyedStringDataWriter_write_w_timestamp(self, &s, handle, source_timestamp);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_params(DDS_KeyedStringDataWriter *self,
                                                                                 const char *key, const char *str,
                                                                                 DDS_WriteParams_t *params) {
    // Neither string is tested for null here; a null is passed on inside the sample, which itself
    // is never null.
    const DDS_KeyedString s{const_cast<char *>(key), const_cast<char *>(str)};
    return DDS_KeyedStringDataWriter_write_w_params(self, &s, params);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                        const char *key, const DDS_Octet *octets,
                                                                        DDS_Long length,
                                                                        const DDS_InstanceHandle_t *handle) {
    // The length stands between the two pointers in this structure, whereas the arguments have it
    // last. A key "k" with 3 octets becomes {"k", 3, octets}.
    const DDS_KeyedOctets s{const_cast<char *>(key), length, const_cast<DDS_Octet *>(octets)};
    // The write gets the key both inside the sample and, through handle, as an instance, so the
    // two should refer to the same one.
    return DDS_KeyedOctetsDataWriter_write(self, &s, handle);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_timestamp(
    DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_Octet *octets, DDS_Long length,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) {
    // length is taken on trust from the caller as the number of octets behind the pointer, since a
    // bare pointer carries no size.
    const DDS_KeyedOctets s{const_cast<char *>(key), length, const_cast<DDS_Octet *>(octets)};
    return DDS_KeyedOctetsDataWriter_write_w_timestamp(self, &s, handle, source_timestamp);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                                 const char *key,
                                                                                 const DDS_Octet *octets,
                                                                                 DDS_Long length,
                                                                                 DDS_WriteParams_t *params) {
    // As with the string variants, the sample only points at the caller's data and needs no
    // release after the write.
    const DDS_KeyedOctets s{const_cast<char *>(key), length, const_cast<DDS_Octet *>(octets)};
    return DDS_KeyedOctetsDataWriter_write_w_params(self, &s, params);
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                            const char *key, const DDS_OctetSeq *octets,
                                                                            const DDS_InstanceHandle_t *handle) {
    // The key has to be set here, because writeOctetSeq fills in length and value only. The 0 and
    // nullptr are placeholders that it overwrites before the write.
    DDS_KeyedOctets s{const_cast<char *>(key), 0, nullptr};
    // The sample is passed by reference, so the key set above is still in place when the callback
    // receives it as x.
    return writeOctetSeq(s, octets, "DDS_KeyedOctetsDataWriter_write_octets_seq_w_key",
                         [&](const DDS_KeyedOctets &x) { return DDS_KeyedOctetsDataWriter_write(self, &x, handle); });
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp(
    DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_OctetSeq *octets, const DDS_InstanceHandle_t *handle,
    const DDS_Time_t *source_timestamp) {
    // The key is borrowed even when the octets end up in a heap copy: writeOctetSeq frees just the
    // octets it gathered itself.
    DDS_KeyedOctets s{const_cast<char *>(key), 0, nullptr};
    return writeOctetSeq(s, octets, "DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp",
                         [&](const DDS_KeyedOctets &x) {
                             // The result of this call becomes the result of the whole function,
                             // after any copy of the octets has been freed.
                             return DDS_KeyedOctetsDataWriter_write_w_timestamp(self, &x, handle, source_timestamp);
                         });
}

DDS_C_API DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                                     const char *key,
                                                                                     const DDS_OctetSeq *octets,
                                                                                     DDS_WriteParams_t *params) {
    // Without this key the sample would reach the writer with no instance to belong to; the
    // sequence supplies the octets alone.
    DDS_KeyedOctets s{const_cast<char *>(key), 0, nullptr};
    // An empty sequence is still written: the callback then gets the key with length 0, which
    // differs from a dispose, as the instance is given a new sample without octets.
    return writeOctetSeq(
        s, octets, "DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_params",
        [&](const DDS_KeyedOctets &x) { return DDS_KeyedOctetsDataWriter_write_w_params(self, &x, params); });
}

}  // extern "C"
