// The wire form of topic queries: their selection and request body as
// mutable XCDR parameter lists, the octet-sequence and service-request
// helpers, equality, and the GUID digest of a query.
//
// The sample interpreter holds an optional member by pointer; the public
// selection holds its optional filter class name as a plain string (NULL
// when absent). The records below are the wire layouts the interpreter
// reads, filled from and emptied into the public records.
#include <cstdio>
#include <cstring>

#include "core/cdr/Md5.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "dds_c/dds_c_string.h"
#include "src/builtin/ChannelFamily.h"

namespace {

// Converts topic queries to CDR and back, and derives their GUIDs. For writing, a public selection
// is wrapped in a view of the wire layout, over which the interpreter programs for the type run.
// Reading goes the other way through a temporary wire record, whose kind is checked before its
// contents are deep-copied into the public record. The octet-sequence helper serializes twice,
// once for the size and once for the bytes, and the service-request helper checks the service id
// before it reads the body. A GUID is the MD5 digest of the serialized selection, two GUIDs and a
// counter.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Member for member the public selection, except that the class name has one more level of
// indirection and the kind is a plain integer. A new member in the public record needs its
// counterpart here and in buildSelection.
struct SelectionWire {
    char **filter_class_name;  // absent: NULL
    char *filter_expression;
    DDS_StringSeq filter_parameters;
    DDS_Long kind;
};
// The total size and the place of the last member are compared, so a change to the public
// selection that shifts either stops the build.
static_assert(sizeof(SelectionWire) == sizeof(DDS_TopicQuerySelection), "the wire layout mirrors the selection");
static_assert(offsetof(SelectionWire, kind) == offsetof(DDS_TopicQuerySelection, kind), "same places");

// Holds the wire selection by value, which lets the serializer copy it in from a SelectionView.
struct DataWire {
    SelectionWire topic_query_selection;
    DDS_SequenceNumber_t sync_sequence_number;
    char *topic_name;
    DDS_GUID_t original_related_reader_guid;
};
static_assert(sizeof(DataWire) == sizeof(DDS_TopicQueryData), "the wire layout mirrors the data");
static_assert(offsetof(DataWire, original_related_reader_guid) ==
                  offsetof(DDS_TopicQueryData, original_related_reader_guid),
              "same places");

// In a mutable type the ids 0 to 3 identify the members on the wire, so renumbering them would
// break the exchange with peers that use the present ones. The members are listed in the order of
// the SelectionWire fields, and only the one held as char ** is optional.
DDS_TypeCode *buildSelection() {
    return DDS_ChannelTypeCodeBuilder("DDS::TopicQuerySelection", DDS_MUTABLE_EXTENSIBILITY)
        .member("filter_class_name", 0, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_OPTIONAL)
        .member("filter_expression", 1, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
        .member("filter_parameters", 2, DDS_ChannelTypeCode_stringSeq(), DDS_TYPECODE_MEMBER_REQUIRED)
        .member("kind", 3, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED)
        .done();
}

// Ties the wire record to its type code for DDS_ChannelFamily, which provides the programs used to
// serialize a selection by itself.
struct SelectionTraits {
    using Sample = SelectionWire;
    static constexpr const char *typeName = "DDS::TopicQuerySelection";
    static DDS_TypeCode *buildTypeCode() { return buildSelection(); }
};

// The same for the whole request body. The nested selection takes its type code from the family of
// SelectionTraits, so both forms describe it alike.
struct DataTraits {
    using Sample = DataWire;
    static constexpr const char *typeName = "DDS::TopicQueryData";
    static DDS_TypeCode *buildTypeCode() {
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_MUTABLE_EXTENSIBILITY)
            .member("topic_query_selection", 0, DDS_ChannelFamily<SelectionTraits>::typeCode(),
                    DDS_TYPECODE_MEMBER_REQUIRED)
            .member("sync_sequence_number", 1, DDS_ChannelTypeCode_sequenceNumber(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("topic_name", 2, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("original_related_reader_guid", 3, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    }
};

// A read-only wire view of a selection: the strings and parameters lent.
struct SelectionView {
    // wire.filter_class_name points at this member when a name is present, so the view has to stay
    // in place and alive while wire is in use.
    char *className;
    SelectionWire wire;
    explicit SelectionView(const DDS_TopicQuerySelection &s) : className(s.filter_class_name) {
        wire.filter_class_name = className != nullptr ? &className : nullptr;
        wire.filter_expression = s.filter_expression;
        // Copying the bytes of the sequence lends its buffer without an allocation. The original
        // remains the owner, so the view must not resize or finalize it.
        std::memcpy(&wire.filter_parameters, &s.filter_parameters, sizeof wire.filter_parameters);
        wire.kind = static_cast<DDS_Long>(s.kind);
    }
};

// The old string is freed before src is copied, so src must not point into it. A null src leaves
// *dst null and succeeds; false means that the duplication failed.
bool replaceString(char **dst, const char *src) {
    DDS_String_free(*dst);
    *dst = nullptr;
    if (src == nullptr) {
        return true;
    }
    *dst = DDS_String_dup(src);
    return *dst != nullptr;
}

// Deep copy out of a wire selection into an initialized selection.
bool takeSelection(DDS_TopicQuerySelection *dst, const SelectionWire &src) {
    // The steps stop at the first failure, so dst may be partly replaced. The kind is set last;
    // the comma expression yields true whatever its value, so a kind of 0 does not read as a
    // failure.
    return replaceString(&dst->filter_class_name,
                         src.filter_class_name != nullptr ? *src.filter_class_name : nullptr) &&
           replaceString(&dst->filter_expression, src.filter_expression) &&
           DDS_StringSeq_copy(&dst->filter_parameters, &src.filter_parameters) != nullptr &&
           ((dst->kind = static_cast<DDS_TopicQuerySelectionKind>(src.kind)), true);
}

// The kind is read as a plain 32-bit integer; only the enumeration's values
// may reach the public record, whose enumeration type admits no others.
bool knownKind(DDS_Long kind, const char *method) {
    if (kind == DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT || kind == DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
        return true;
    }
    char text[64];
    std::snprintf(text, sizeof text, "invalid topic query selection kind: %d", static_cast<int>(kind));
    DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, text);
    return false;
}

// Null equals only null, so an absent string differs from an empty one. strcmp is reached only
// when both are present.
bool sameString(const char *a, const char *b) { return a == nullptr || b == nullptr ? a == b : std::strcmp(a, b) == 0; }

}  // namespace

extern "C" {

// The expression holds for any sample. It is a literal behind a char pointer, so the constant must
// not be finalized or written to; whoever needs to change it works on a copy.
const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_SELECT_ALL = {
    nullptr, const_cast<char *>("1 = 1"), DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};
// A marker for creation, which compares its address. With its null expression it is not a usable
// selection by itself.
const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER = {
    nullptr, nullptr, DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};

// With a null buffer only the needed length is returned through length. The callers here use that
// to size the buffer for a second call.
DDS_C_API DDS_Boolean DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_TopicQuerySelection *selection,
    DDS_DataRepresentationId_t representation) {
    if (selection == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const SelectionView view(*selection);
    return DDS_Channel_serialize(DDS_ChannelFamily<SelectionTraits>::programs(), &view.wire, representation, buffer,
                                 length)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                          const DDS_TopicQueryData *data,
                                                                          DDS_DataRepresentationId_t representation) {
    if (data == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const SelectionView view(data->topic_query_selection);
    // The copied wire selection still points at the class name inside view, so view must outlive
    // the serialize call.
    const DataWire wire{view.wire, data->sync_sequence_number, data->topic_name, data->original_related_reader_guid};
    return DDS_Channel_serialize(DDS_ChannelFamily<DataTraits>::programs(), &wire, representation, buffer, length)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// data must be initialized, since its old strings are freed. Unreadable bytes or an unknown kind
// leave it untouched, because the wire record is complete and checked before the first copy; a
// failed copy can leave it partly replaced.
DDS_C_API DDS_Boolean DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(DDS_TopicQueryData *data, const char *buffer,
                                                                           DDS_UnsignedLong length) {
    const OVXXCdrInterpreterPrograms *programs = DDS_ChannelFamily<DataTraits>::programs();
    if (data == nullptr || programs == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DataWire wire{};
    bool ok = OVXXCdrSample_initialize(programs, &wire) && DDS_Channel_deserialize(programs, &wire, buffer, length) &&
              knownKind(wire.topic_query_selection.kind, "DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer");
    ok = ok && takeSelection(&data->topic_query_selection, wire.topic_query_selection) &&
         replaceString(&data->topic_name, wire.topic_name);
    // These two assignments cannot fail, so they wait until the copies that can have succeeded.
    if (ok) {
        data->sync_sequence_number = wire.sync_sequence_number;
        data->original_related_reader_guid = wire.original_related_reader_guid;
    }
    // Done on success and on failure alike. data received its own copies, so releasing the strings
    // of the wire record does not affect it.
    OVXXCdrSample_finalize(programs, &wire);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const DDS_TopicQueryData *data,
                                                                    DDS_OctetSeq *octets) {
    static const char *const METHOD_NAME = "DDS_TopicQueryHelper_topic_query_to_octet_seq";
    DDS_UnsignedLong size = 0;
    // A null data is caught by the serializer, so both missing arguments end in this message.
    if (octets == nullptr ||
        !DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(nullptr, &size, data, DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get serialized length of the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    // The serializer writes through a single pointer, so the sequence needs one contiguous buffer
    // of the full size.
    if (!DDS_OctetSeq_ensure_length(octets, static_cast<DDS_Long>(size), static_cast<DDS_Long>(size)) ||
        DDS_OctetSeq_get_contiguous_bufferI(octets) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "ensure length for OctetSeq for TopicQueryData");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(
            reinterpret_cast<char *>(DDS_OctetSeq_get_contiguous_bufferI(octets)), &size, data,
            DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "serialize the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(DDS_TopicQueryData *data,
                                                                      const DDS_OctetSeq *octets) {
    // A missing sequence is passed on as a null buffer of length 0, and the length is read only
    // when there is a buffer. One error path then serves every failure.
    const DDS_Octet *bytes = octets == nullptr ? nullptr : DDS_OctetSeq_get_contiguous_bufferI(octets);
    const DDS_Long length = bytes == nullptr ? 0 : DDS_OctetSeq_get_length(octets);
    if (!DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(data, reinterpret_cast<const char *>(bytes),
                                                              static_cast<DDS_UnsignedLong>(length))) {
        DDSLog_exception(kSubmodule, "DDS_TopicQueryHelper_topic_query_from_octet_seq", OVX_LOG_ANY_FAILURE_s,
                         "deserialize TopicQuery from cdr buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(DDS_TopicQueryData *data,
                                                                                 const DDS_ServiceRequest *request) {
    static const char *const METHOD_NAME = "DDS_TopicQueryHelper_topic_query_data_from_service_request";
    // The body is just octets, and the service id tells whose they are, so it is checked before
    // they are read as a topic query.
    if (request == nullptr || request->service_id != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s,
                         "invalid service request sample. Service ID does not correspond with topic query");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQueryHelper_topic_query_from_octet_seq(data, &request->request_body)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s,
                         "topic query data from service request's body");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Equal inputs give equal GUIDs, so a caller that wants distinct queries has to vary the counter,
// as createQuery does with its process-wide number. guid is written only by the digest step.
DDS_C_API DDS_ReturnCode_t DDS_TopicQueryHelper_compute_topic_query_guid(DDS_GUID_t *guid,
                                                                         const DDS_TopicQuerySelection *selection,
                                                                         const DDS_GUID_t *first,
                                                                         const DDS_GUID_t *second,
                                                                         DDS_UnsignedLongLong counter) {
    static const char *const METHOD_NAME = "DDS_TopicQueryHelper_compute_topic_query_guid";
    // selection is not tested here: the serializer refuses a null one, and the result is then
    // ERROR and not BAD_PARAMETER.
    if (guid == nullptr || first == nullptr || second == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong n = 0;
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(nullptr, &n, selection,
                                                                  DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "TopicQuery selection");
        return DDS_RETCODE_ERROR;
    }
    // The 40 extra bytes hold two GUIDs of 16 bytes and the 8-byte counter. With n = 100 the GUIDs
    // lie at offsets 100 and 116 and the counter at 132, and the digest covers 140 bytes.
    auto *buffer = OVXOsapiHeap_allocateArray<unsigned char>(static_cast<std::size_t>(n) + 40, "unsigned char");
    if (buffer == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "topic query selection buffer");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_UnsignedLong written = n;
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(buffer), &written, selection,
                                                                  DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "TopicQuery selection");
        rc = DDS_RETCODE_ERROR;
    } else {
        // The offsets count from written, the length reported by the second call, so the GUIDs
        // follow directly on the serialized bytes.
        std::memcpy(buffer + written, first->value, 16);
        std::memcpy(buffer + written + 16, second->value, 16);
        for (int i = 0; i < 8; ++i) {
            // The least significant byte goes first whatever the byte order of the host: a counter
            // of 258 gives 2, 1 and six zeros.
            buffer[written + 32 + i] = static_cast<unsigned char>(counter >> (8 * i));
        }
        if (!OVXCdrStream_computeMd5(buffer, written + 40, guid->value)) {
            rc = DDS_RETCODE_ERROR;
        }
    }
    // Reached after a failed serialization or digest too, so the buffer is released on each path
    // that allocated it.
    OVXOsapiHeap_freeArray(buffer);
    return rc;
}

// Two nulls are equal, a null and a record are not. Contents are compared as they stand: an absent
// class name differs from an explicit DDSSQL, although the announcement sends the same name for
// both.
DDS_C_API DDS_Boolean DDS_TopicQuerySelection_equals(const DDS_TopicQuerySelection *left,
                                                     const DDS_TopicQuerySelection *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return sameString(left->filter_class_name, right->filter_class_name) &&
                   sameString(left->filter_expression, right->filter_expression) &&
                   DDS_StringSeq_equals(&left->filter_parameters, &right->filter_parameters) &&
                   left->kind == right->kind
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Nulls are treated as in DDS_TopicQuerySelection_equals, to which the nested selection is handed.
DDS_C_API DDS_Boolean DDS_TopicQueryData_equals(const DDS_TopicQueryData *left, const DDS_TopicQueryData *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The comparison ends at the first difference, and the fixed-size members come before the
    // strings and the parameters, which take longer to compare.
    const bool equal =
        OVXOsapiGuid_equalOctets(left->original_related_reader_guid.value, right->original_related_reader_guid.value) &&
        left->sync_sequence_number.high == right->sync_sequence_number.high &&
        left->sync_sequence_number.low == right->sync_sequence_number.low &&
        sameString(left->topic_name, right->topic_name) &&
        DDS_TopicQuerySelection_equals(&left->topic_query_selection, &right->topic_query_selection);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
