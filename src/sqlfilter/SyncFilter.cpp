// The synchronization filter ("DDSSyncFilter"). Its expression is the
// Base64 text of a serialized DDS_Filter_ReplicationFilter; a sample passes
// the source tests of the decoded filter and then, when the filter carries
// one, its SQL expression on the data.
#include <cstring>

#include "dds_c/dds_c_string.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "src/runtime/Arguments.h"
#include "core/osapi/Guid.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"

namespace {

// Each template has one %s, filled at the log call with a phrase that completes the sentence.
const OVXLogMessageTemplate kFailedToSerialize = {0x0f2011, "Failed to serialize %s\n"};
const OVXLogMessageTemplate kFailedToDeserialize = {0x0f2012, "Failed to deserialize %s\n"};
const OVXLogMessageTemplate kFailedToEncode = {0x0f2013, "Failed to encode %s\n"};
const OVXLogMessageTemplate kFailedToDecode = {0x0f2014, "Failed to decode %s\n"};

// The compiled form of one expression, built by DDS_SyncFilter_compile and released through
// deleteCompiled. It owns both pointers. sql_compiled_data is set exactly when hasUserFilter holds
// for replication_filter, and the evaluate functions rely on this by asking hasUserFilter again
// instead of testing the pointer.
struct SyncFilterCompiledData {
    DDS_Filter_ReplicationFilter *replication_filter;
    DDS_SqlFilterCompiledData *sql_compiled_data;  // NULL without a user filter
};

// The position of a character is its 6-bit value, so the one table serves both directions:
// base64Encode indexes it and base64Value searches it.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Yields 0 to 63, or -1 for a character outside the alphabet. The test for '\0' is needed because
// strchr also finds the terminator, which would give 64. '=' yields -1 too, so padding has to be
// recognised before this is called.
int base64Value(char c) {
    const char *p = c == '\0' ? nullptr : std::strchr(kBase64, c);
    return p == nullptr ? -1 : static_cast<int>(p - kBase64);
}

// Standard Base64 with '=' padding; NULL for text that is not.
char *base64Decode(const char *text, DDS_UnsignedLong *length) {
    // Text is taken strictly in groups of four, so a line break or blank makes the decoding fail.
    // An empty string passes and gives a non-null buffer with length 0.
    const std::size_t n = std::strlen(text);
    if (n % 4 != 0) {
        return nullptr;
    }
    // Three bytes for each group of four characters; the extra one keeps the request above zero
    // for empty text. The caller frees the buffer with OVXOsapiHeap_freeArray.
    char *out = OVXOsapiHeap_allocateArray<char>(n / 4 * 3 + 1, "unsigned char");
    if (out == nullptr) {
        return nullptr;
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            // '=' counts as padding only in the third or fourth place of the last group. Once one
            // was seen, pad != 0 refuses a further symbol, so "TQ==" is accepted and "TQ=A" is
            // not.
            if (text[i + k] == '=' && i + 4 == n && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad != 0 || (v[k] = base64Value(text[i + k])) < 0) {
                OVXOsapiHeap_freeArray(out);
                return nullptr;
            }
        }
        // Four 6-bit values join into 24 bits, first character highest. "TWFu" gives 19, 22, 5,
        // 46, which is 0x4D616E, the bytes of "Man".
        const unsigned bits = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        const unsigned char bytes[3] = {static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits)};
        // Each '=' drops one byte from the end of the group: "TQ==" has pad 2 and writes just
        // 0x4D.
        for (int k = 0; k < 3 - pad; ++k) {
            out[written++] = static_cast<char>(bytes[k]);
        }
    }
    *length = static_cast<DDS_UnsignedLong>(written);
    return out;
}

// Encodes length bytes as padded Base64 in a string from DDS_String_alloc, which leaves room for
// the terminator beyond the size asked for. The result passes to the caller, or is NULL when the
// allocation fails.
char *base64Encode(const unsigned char *data, std::size_t length) {
    char *out = DDS_String_alloc((length + 2) / 3 * 4);
    if (out == nullptr) {
        return nullptr;
    }
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        const unsigned b0 = data[i];
        // Bytes past the end count as 0, and their symbols become '='. The single byte 0x4D gives
        // 19 and 16, hence "TQ==".
        const unsigned b1 = i + 1 < length ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < length ? data[i + 2] : 0;
        out[o++] = kBase64[b0 >> 2];
        out[o++] = kBase64[(b0 & 3) << 4 | b1 >> 4];
        out[o++] = i + 1 < length ? kBase64[(b1 & 15) << 2 | b2 >> 6] : '=';
        out[o++] = i + 2 < length ? kBase64[b2 & 63] : '=';
    }
    out[o] = '\0';
    return out;
}

// Also clears up after a compile that stopped halfway, so both fields must have been assigned
// before it is called.
void deleteCompiled(SyncFilterCompiledData *compiled) {
    if (compiled == nullptr) {
        return;
    }
    DDS_SqlFilter_freeCompiledI(compiled->sql_compiled_data);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(compiled->replication_filter);
    OVXOsapiHeap_freeStructure(compiled);
}

bool isUnknown(const DDS_GUID_t &g) { return OVXOsapiGuid_equalOctets(g.value, DDS_GUID_UNKNOWN.value); }

// Ordered by high (signed), then low (unsigned).
bool newer(const DDS_SequenceNumber_t &sn, const DDS_Filter_SeqNumber &than) {
    // Strict, so an equal number is not newer. {1, 0} is newer than {0, 4294967295} because high
    // decides first.
    return sn.high > than.high || (sn.high == than.high && sn.low > than.low);
}

// A null and an empty string both mean that there is no SQL part.
bool hasUserFilter(const DDS_Filter_ReplicationFilter *f) {
    return f->user_filter != nullptr && f->user_filter[0] != '\0';
}

// The source tests (all but the user filter): 0 refuses the sample, -1
// leaves it to the user filter.
int sourceTests(const DDS_Filter_ReplicationFilter *r, const DDS_FilterSampleInfo *info) {
    // Comes first, so a sample whose source is the filter's own GUID is refused whatever its other
    // fields say.
    if (OVXOsapiGuid_equalOctets(r->self_guid.value, info->source_guid.value)) {
        return 0;
    }
    // When the sample names a related source, that GUID must be the selected provider of a
    // component matching the sample's writer, with a sequence number above the last published one.
    if (!isUnknown(info->related_source_guid)) {
        return DDS_SyncFilter_isSampleFromSourceOrSelectedProvider(r, info, DDS_BOOLEAN_FALSE) ? -1 : 0;
    }
    // Without a related source, the number test applies only if some component lists the sample's
    // writer. A sample from an unlisted writer falls through to -1.
    const DDS_Long n = DDS_Filter_SourceComponentSeq_get_length(&r->source_components);
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(&r->source_components, i);
        if (OVXOsapiGuid_equalOctets(c->source_virtual_guid.value, info->sample_identity.writer_guid.value)) {
            // One match is enough to decide here, since the called function scans the whole
            // component list itself.
            return DDS_SyncFilter_isSampleFromSourceOrSelectedProvider(r, info, DDS_BOOLEAN_TRUE) ? -1 : 0;
        }
    }
    return -1;
}

}  // namespace

extern "C" {

// Inverse of DDS_SyncFilter_decodeReplicationFilter: the filter is serialized to CDR and the bytes
// become Base64 text owned by the caller. Failures are logged and give NULL.
DDS_C_API char *DDS_SyncFilter_encodeReplicationFilter(const DDS_Filter_ReplicationFilter *filter) {
    static const char *const METHOD_NAME = "DDS_SyncFilter_encodeReplicationFilter";
    DDS_UnsignedLong length = 0;
    // With no buffer, the call only reports the length needed; the second call below fills the
    // buffer allocated from it.
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, filter, -1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, kFailedToSerialize,
                         "obtain serialized DDS_Filter_ReplicationFilter length.");
        return nullptr;
    }
    char *buffer = OVXOsapiHeap_allocateArray<char>(length, "unsigned char");
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                         "buffer for CDR serialization (DDS_Filter_ReplicationFilter); ");
        return nullptr;
    }
    char *text = nullptr;
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer_ex(buffer, &length, filter, -1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, kFailedToSerialize,
                         "DDS_Filter_ReplicationFilter sample.");
    } else if ((text = base64Encode(reinterpret_cast<const unsigned char *>(buffer), length)) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, kFailedToEncode,
                         "replication filter as base64 string.");
    }
    // Reached on success and on failure alike, with text still null if either step failed.
    OVXOsapiHeap_freeArray(buffer);
    return text;
}

// Fills a filter that the caller has already created.
DDS_C_API DDS_Boolean DDS_SyncFilter_decodeReplicationFilter(DDS_Filter_ReplicationFilter *filter,
                                                             const char *expression) {
    static const char *const METHOD_NAME = "DDS_SyncFilter_decodeReplicationFilter";
    DDS_UnsignedLong length = 0;
    // A null argument takes the same path as malformed Base64: logged and answered with false.
    char *buffer = (filter == nullptr || expression == nullptr) ? nullptr : base64Decode(expression, &length);
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, kFailedToDecode, "expression Base64 string");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Boolean ok = DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(filter, buffer, length);
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, kFailedToDeserialize, "expression from CDR buffer");
    }
    OVXOsapiHeap_freeArray(buffer);
    return ok;
}

// Builds the compiled data in stages: allocate, create the filter, decode the expression, then
// compile the user filter if there is one. *compiled_out is set only at the end, so after a
// failure past the argument check it stays null.
DDS_C_API DDS_ReturnCode_t DDS_SyncFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                  const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                  const char *type_class_name, void *old_compiled) {
    static const char *const METHOD_NAME = "DDS_SyncFilter_compile";
    (void)type_class_name;
    if (DDS_Argument_isMissingI(compiled_out, DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, "compiled_out")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compiled_out = nullptr;
    // The former data is released before the new is built, so the caller has lost it even if this
    // compile fails.
    deleteCompiled(static_cast<SyncFilterCompiledData *>(old_compiled));
    auto *compiled = OVXOsapiHeap_allocateStructure<SyncFilterCompiledData>("DDS_SyncFilterCompiledData");
    if (compiled == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                         "DDS_SyncFilterCompiledData object");
        return DDS_RETCODE_ERROR;
    }
    // Cleared at once because the failure paths below hand the structure to deleteCompiled.
    compiled->sql_compiled_data = nullptr;
    compiled->replication_filter = DDS_Filter_ReplicationFilterPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    if (compiled->replication_filter == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                         "DDS_Filter_ReplicationFilter object");
        deleteCompiled(compiled);
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_SyncFilter_decodeReplicationFilter(compiled->replication_filter, expression)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME, OVX_LOG_FAILED_TO_PARSE_TEMPLATE,
                         "expression into synchronization data");
        deleteCompiled(compiled);
        return DDS_RETCODE_ERROR;
    }
    if (hasUserFilter(compiled->replication_filter)) {
        void *sql = nullptr;
        // The parameters and type code serve only this embedded SQL expression. No old program is
        // passed, as the former one went with old_compiled.
        const DDS_ReturnCode_t rc = DDS_SqlFilter_compile(filter_data, &sql, compiled->replication_filter->user_filter,
                                                          parameters, type_code, nullptr, nullptr);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TOPIC, METHOD_NAME,
                                      OVX_LOG_FAILURE_TEMPLATE, "cannot compile user SQL filter expression: %s",
                                      compiled->replication_filter->user_filter);
            // Must follow the log call, which prints the user_filter string owned by compiled. The
            // SQL compiler's own return code is passed on.
            deleteCompiled(compiled);
            return rc;
        }
        compiled->sql_compiled_data = static_cast<DDS_SqlFilterCompiledData *>(sql);
    }
    *compiled_out = compiled;
    return DDS_RETCODE_OK;
}

// True when at least one component names the sample's writer as its source and has a last
// published number below the sample's. Unless from_source is set, that same component must also
// have the sample's related source as its selected provider.
DDS_C_API DDS_Boolean DDS_SyncFilter_isSampleFromSourceOrSelectedProvider(const DDS_Filter_ReplicationFilter *filter,
                                                                          const DDS_FilterSampleInfo *info,
                                                                          DDS_Boolean from_source) {
    if (filter == nullptr || info == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_Filter_SourceComponentSeq_get_length(&filter->source_components);
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_Filter_SourceComponent *c =
            DDS_Filter_SourceComponentSeq_get_reference(&filter->source_components, i);
        if ((from_source ||
             OVXOsapiGuid_equalOctets(c->selected_remote_provider.value, info->related_source_guid.value)) &&
            OVXOsapiGuid_equalOctets(c->source_virtual_guid.value, info->sample_identity.writer_guid.value) &&
            newer(info->sample_identity.sequence_number, c->last_published_virtual_sn)) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Missing compiled data or sample information refuses the sample. The source tests use the
// information alone, so the sample's data matters only once they pass and a user filter exists.
DDS_C_API DDS_Boolean DDS_SyncFilter_evaluate(void *filter_data, void *compiled_param, const void *sample,
                                              const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    const auto *compiled = static_cast<const SyncFilterCompiledData *>(compiled_param);
    if (compiled == nullptr || sample_info == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (sourceTests(compiled->replication_filter, sample_info) == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!hasUserFilter(compiled->replication_filter)) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_SqlFilter_evaluateI(compiled->sql_compiled_data, sample, sample_info);
}

// Same decisions as DDS_SyncFilter_evaluate, but serialized_sample must point to an OVXCdrStream,
// since the cast below cannot check it.
DDS_C_API DDS_Boolean DDS_SyncFilter_evaluateOnSerialized(void *filter_data, void *compiled_param,
                                                          const void *serialized_sample,
                                                          const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    const auto *compiled = static_cast<const SyncFilterCompiledData *>(compiled_param);
    // The null tests must stand before sourceTests, which dereferences both of its arguments.
    if (compiled == nullptr || sample_info == nullptr || sourceTests(compiled->replication_filter, sample_info) == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!hasUserFilter(compiled->replication_filter)) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_SqlFilter_evaluateOnSerializedI(compiled->sql_compiled_data,
                                               static_cast<const OVXCdrStream *>(serialized_sample), sample_info);
}

// Ends the life of what DDS_SyncFilter_compile returned; null is accepted.
DDS_C_API void DDS_SyncFilter_filterFinalize(void *filter_data, void *compiled) {
    (void)filter_data;
    deleteCompiled(static_cast<SyncFilterCompiledData *>(compiled));
}

// Answers false whatever it is given.
DDS_C_API DDS_Boolean DDS_SyncFilter_query(void *filter_data, void *compiled) {
    (void)filter_data;
    (void)compiled;
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
