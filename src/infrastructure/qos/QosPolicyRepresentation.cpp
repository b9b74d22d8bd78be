// Data representation ids, compression settings and the policy that holds
// them.
#include <cstdio>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Utility.h"
#include "core/reda/String.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

// Implements the policy that pairs a sequence of data representation ids with compression
// settings: its lifecycle, copying, comparison, XML saving, validation and conversion to and from
// the core's fixed-size form. Field tables describe both structures, and the shared policy engine
// uses them to initialize, finalize and save. Representation checks compare one id with a bit mask
// of what a type supports; refusal makes that decision and its callers choose how to log it. On
// the way to the core, ids are resolved against the mask, so an id the type does not support is
// replaced and not passed on.
DDS_SEQUENCE_DEFINE(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t, DDS_C_API,
                           DDS_SEQUENCE_PLAIN_EQUALS)

using namespace ddsqos;
using Representation = DDS_DataRepresentationQosPolicy;
using Compression = DDS_CompressionSettings_t;
using IdSeq = DDS_DataRepresentationIdSeq;

namespace {

// Turns a C++ bool into the C API's own constants for functions that return DDS_Boolean.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// These are bits of a type's support mask, tested with &. Representation ids are separate values
// compared with ==, so the two must not be mixed.
constexpr DDS_UnsignedLong kXcdr = DDS_DATA_REPRESENTATION_MASK_XCDR;
constexpr DDS_UnsignedLong kXml = DDS_DATA_REPRESENTATION_MASK_XML;
constexpr DDS_UnsignedLong kXcdr2 = DDS_DATA_REPRESENTATION_MASK_XCDR2;
// Failure result of both native encapsulation functions; callers have to test for it before using
// the number.
constexpr unsigned short kNoEncapsulation = 0xffff;
// Capacity of the id array in the core policy. Both conversions limit their loops by it so that
// core->value is not indexed past its end.
constexpr int kMaxCoreIds = PRES_DATA_REPRESENTATION_MAX_IDS;

// logReason puts this name in its messages whichever function called it, so encapsulation and
// consistency failures that go through it carry this name too.
const char *kAllowedMethod = "DDS_DataRepresentationQosPolicy_is_representation_allowed";
const char *kNoXcdr = "This type does not allow xcdr data representation";
const char *kNoXcdr2 = "This type does not allow xcdr2 data representation";
const char *kNoXml = "This type does not allow xml data representation";
const char *kMismatch = "The data representation does not match xcdr, xcdr2, or auto";

// Level 0 means the caller wants the answer without a message. Topic and type are printed only
// when both are given; with just one of them the short form is used.
void logReason(int level, const char *reason, const char *topic, const char *type) {
    if (level == 0) {
        return;
    }
    if (topic != nullptr && type != nullptr) {
        DDSLog_paramString(level, DDS_QOS_SUBMODULE, kAllowedMethod, "%s: %s (topic: '%s', type: '%s')\n",
                           kAllowedMethod, reason, topic, type);
    } else {
        DDSLog_paramString(level, DDS_QOS_SUBMODULE, kAllowedMethod, "%s: %s\n", kAllowedMethod, reason);
    }
}

// The reason an id is not allowed by mask, or NULL when it is.
const char *refusal(DDS_DataRepresentationId_t id, DDS_UnsignedLong mask) {
    // The returned text is a string constant, so callers may keep the pointer and must not free
    // it.
    switch (id) {
        // AUTO passes with any mask, even 0, because it names no concrete format. Callers that
        // need AUTO to be achievable test the mask themselves, as is_consistentI does.
        case DDS_AUTO_DATA_REPRESENTATION:
            return nullptr;
        case DDS_XCDR_DATA_REPRESENTATION:
            return (mask & kXcdr) != 0 ? nullptr : kNoXcdr;
        case DDS_XCDR2_DATA_REPRESENTATION:
            return (mask & kXcdr2) != 0 ? nullptr : kNoXcdr2;
        case DDS_XML_DATA_REPRESENTATION:
            return (mask & kXml) != 0 ? nullptr : kNoXml;
        // Reached by ids other than the four handled above, whatever the mask holds.
        default:
            return kMismatch;
    }
}

// ---- Save --------------------------------------------------------------------

const FieldOps kIdSeqOps = {
    sizeof(IdSeq),
    [](const void *a, const void *b) {
        // Two sequences are compared by content through the generated function, since comparing
        // the structures themselves would compare buffer pointers.
        return DDS_DataRepresentationIdSeq_equals(static_cast<const IdSeq *>(a), static_cast<const IdSeq *>(b)) != 0;
    },
    [](void *d, const void *s) {
        // The generated copy returns NULL on failure, which becomes false here.
        return DDS_DataRepresentationIdSeq_copy(static_cast<IdSeq *>(d), static_cast<const IdSeq *>(s)) != nullptr;
    },
    [](void *self) { DDS_DataRepresentationIdSeq_set_maximum(static_cast<IdSeq *>(self), 0); },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        // The id sequence has the layout of every 16-bit sequence.
        static_assert(sizeof(IdSeq) == sizeof(DDS_ShortSeq));
        DDS_XMLHelper_save_short_seq(tag, reinterpret_cast<const DDS_ShortSeq *>(self),
                                     reinterpret_cast<const DDS_ShortSeq *>(base), context);
        // Success is read from the error state of the context, because the helper's own result is
        // not used.
        return context->error == 0;
    },
};

// The two null entries stand where kIdSeqOps has its copy and its release. The mask is a plain
// number that owns no memory, so it needs neither.
const FieldOps kCompressionIdsOps = {
    sizeof(DDS_CompressionIdMask),
    [](const void *a, const void *b) {
        return *static_cast<const DDS_CompressionIdMask *>(a) == *static_cast<const DDS_CompressionIdMask *>(b);
    },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        static const NamedValue kNames[] = {
            {DDS_COMPRESSION_ID_ZLIB, "ZLIB"}, {DDS_COMPRESSION_ID_BZIP2, "BZIP2"}, {DDS_COMPRESSION_ID_LZ4, "LZ4"}};
        // The base value is an unnamed parameter here: unlike the id sequence, the mask is written
        // without being compared with an inherited one.
        const auto ids = *static_cast<const DDS_CompressionIdMask *>(self);
        OVXOsapiFixedText<512> text;
        REDAString_appendBitNames(text, ids, kNames, " | ");
        // When no bit name was appended the text is empty, and MASK_NONE is written so that the
        // element still carries a readable value.
        writeValue(tag, text.empty() ? "MASK_NONE" : text.c_str(), false, context);
        return context->error == 0;
    },
};

// No compression, level 10 and threshold 8192. Level 10 is also the highest that is_consistentI
// accepts, so lowering that limit means changing this default as well. The public default policy
// and the engine's table both take their values from here.
const Compression kCompressionDefault = {DDS_COMPRESSION_ID_MASK_NONE, 10, 8192};
// Pairs each member of the compression settings with the way it is handled. A member added to the
// structure needs an entry here, or the engine will not know of it.
const Field kCompressionFields[] = {
    custom(QOS_FIELD(Compression, compression_ids), kCompressionIdsOps),
    unsignedNumber(QOS_FIELD(Compression, writer_compression_level)),
    number(QOS_FIELD(Compression, writer_compression_threshold)),
};
const Policy kCompressionPolicy =
    makePolicy("compression_settings", kCompressionFields, &kCompressionDefault, sizeof(Compression));

}  // namespace

// Starts with an empty id list, which the consistency check treats as XCDR.
const DDS_DataRepresentationQosPolicy DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT = {DDS_SEQUENCE_INITIALIZER,
                                                                                    kCompressionDefault};

namespace {
// The compression settings are nested as a policy of their own, so kCompressionPolicy has to be
// defined before this table.
const Field kRepresentationFields[] = {
    custom(QOS_FIELD(Representation, value), kIdSeqOps),
    nested(QOS_FIELD(Representation, compression_settings), kCompressionPolicy),
};
const Policy kRepresentationPolicy = makePolicy("representation", kRepresentationFields,
                                                &DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT, sizeof(Representation));
}  // namespace

// ---- Family --------------------------------------------------------------------

extern "C" DDS_C_API void DDS_DataRepresentationQosPolicy_initialize(Representation *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DataRepresentationQosPolicy_initialize", "self")) {
        // The table drives the work, so new members are covered by extending kRepresentationFields
        // and not by code here. A missing self is reported and nothing else happens.
        initialize(kRepresentationPolicy, self);
    }
}

extern "C" DDS_C_API void DDS_DataRepresentationQosPolicy_finalize(Representation *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DataRepresentationQosPolicy_finalize", "self")) {
        // Releases what the fields own, which here is the buffer of the id sequence; the
        // compression settings are plain numbers.
        finalize(kRepresentationPolicy, self);
    }
}

// Matches a whole value, not bits: 0 or exactly one known id gives a name, while a combination
// such as ZLIB with LZ4 falls to the default, is logged and returns NULL. copyI relies on that
// NULL to detect an unknown id. The names are string constants that the caller must not free.
extern "C" DDS_C_API const char *DDS_CompressionSettings_get_compression_id_name(DDS_CompressionIdMask id) {
    switch (id) {
        case DDS_COMPRESSION_ID_MASK_NONE:
            return "DDS_COMPRESSION_ID_MASK_NONE";
        case DDS_COMPRESSION_ID_ZLIB:
            return "DDS_COMPRESSION_ID_ZLIB";
        case DDS_COMPRESSION_ID_BZIP2:
            return "DDS_COMPRESSION_ID_BZIP2";
        case DDS_COMPRESSION_ID_LZ4:
            return "DDS_COMPRESSION_ID_LZ4";
        default:
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_CompressionSettings_get_compression_id_name",
                             DDS_LOG_BAD_PARAMETER_s, "ids");
            return nullptr;
    }
}

// Copies the id list deeply and the compression settings by value. With for_writer set, the
// settings are also narrowed to a single compression id, since a writer may inherit several from
// its topic. Returns self, or NULL after logging the cause.
Representation *DDS_DataRepresentationQosPolicy_copyI(Representation *self, const Representation *from,
                                                      DDS_Boolean for_writer) {
    static const char *const METHOD_NAME = "DDS_DataRepresentationQosPolicy_copyI";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return nullptr;
    }
    if (DDS_DataRepresentationIdSeq_copy(&self->value, &from->value) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    // The settings are prepared in a local copy, so self's compression settings change only after
    // the id check below has succeeded.
    Compression settings = from->compression_settings;
    if (for_writer) {
        // A writer compresses with one METHOD_NAME: keep the least significant.
        const DDS_CompressionIdMask ids = settings.compression_ids;
        // ~ids + 1 is the two's complement negation, and ANDing it with ids leaves the lowest set
        // bit. For ids = 6 (binary 110) the negation ends in 010, so lowest is 2. For ids = 0 the
        // result is 0, which has a name too, so a writer without compression passes.
        const DDS_CompressionIdMask lowest = ids & (~ids + 1u);
        // The name is looked up even when only one bit is set, because the lookup also serves as
        // validation: a lowest bit that is no known compression id ends the copy here.
        const char *name = DDS_CompressionSettings_get_compression_id_name(lowest);
        if (name == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_CompressionSettings_copyI", DDS_LOG_GET_FAILURE_s,
                             "get_compression_id_name");
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "value");
            return nullptr;
        }
        // Only a real reduction is logged; a mask that is 0 or has a single bit equals lowest and
        // stays as it is.
        if (lowest != ids) {
            DDSLog_paramString(OVX_LOG_BIT_LOCAL, DDS_QOS_SUBMODULE, "DDS_CompressionSettings_copyI",
                               "The inherited compression_ids from the TopicQoS contain more than one id but "
                               "DataWriters only support one compression id, \"%s\" will be used\n.",
                               name);
            settings.compression_ids = lowest;
        }
    }
    self->compression_settings = settings;
    return self;
}

extern "C" DDS_C_API Representation *DDS_DataRepresentationQosPolicy_copy(Representation *self,
                                                                          const Representation *from) {
    // Passing false keeps the full set of compression ids, as topics and readers may hold more
    // than one.
    return DDS_DataRepresentationQosPolicy_copyI(self, from, DDS_BOOLEAN_FALSE);
}

DDS_QOS_DEFINE_EQUALS(DDS_DataRepresentationQosPolicy, kRepresentationPolicy)

extern "C" DDS_C_API void DDS_DataRepresentationQosPolicy_save(const Representation *self, const Representation *base,
                                                               OVXXMLSaveContext *context) {
    save(kRepresentationPolicy, nullptr, self, base, SaveOptions{}, context);
}

// Looks for the id exactly as stored. Nothing is resolved, so an empty list does not contain XCDR
// even though the consistency check reads it that way, and a list holding AUTO contains only AUTO.
extern "C" DDS_C_API DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const Representation *self,
                                                                          DDS_DataRepresentationId_t id) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DataRepresentationQosPolicy_contains", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < DDS_DataRepresentationIdSeq_get_length(&self->value); ++i) {
        if (DDS_DataRepresentationIdSeq_get(&self->value, i) == id) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Replaces the whole list by one id: the length becomes 1, so earlier entries beyond the first are
// dropped. Self must not be null, as its sequence is used at once.
extern "C" DDS_C_API DDS_Boolean DDS_DataRepresentationQosPolicy_setOneElement(Representation *self,
                                                                               DDS_DataRepresentationId_t id) {
    // The length has to be set before the reference to element 0 is taken, and this call can fail
    // when memory must be allocated.
    if (!DDS_DataRepresentationIdSeq_ensure_length(&self->value, 1, 1)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DataRepresentationQosPolicy_setOneElement",
                         DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 1u, 1u);
        return DDS_BOOLEAN_FALSE;
    }
    *DDS_DataRepresentationIdSeq_get_reference(&self->value, 0) = id;
    return DDS_BOOLEAN_TRUE;
}

// A plain assignment is enough because the structure holds only numbers. Unlike the writer path of
// the policy copy, it keeps several compression ids as they are.
extern "C" DDS_C_API DDS_CompressionSettings_t *DDS_CompressionSettings_copy(Compression *self,
                                                                             const Compression *from) {
    static const char *const METHOD_NAME = "DDS_CompressionSettings_copyI";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return nullptr;
    }
    *self = *from;
    return self;
}

// ---- Resolution and encapsulations ------------------------------------------------

extern "C" DDS_C_API DDS_DataRepresentationId_t
DDS_DataRepresentationQosPolicy_resolve_data_representation_id(DDS_DataRepresentationId_t id, DDS_UnsignedLong mask) {
    // An explicit id survives only if its bit is in the mask. AUTO is not listed, so it goes on to
    // the fallback below.
    if ((id == DDS_XCDR_DATA_REPRESENTATION && (mask & kXcdr) != 0) ||
        (id == DDS_XML_DATA_REPRESENTATION && (mask & kXml) != 0) ||
        (id == DDS_XCDR2_DATA_REPRESENTATION && (mask & kXcdr2) != 0)) {
        return id;
    }
    // The fallback is XCDR2 only when that is the sole bit in the mask, hence == and not &. AUTO
    // with a mask of XCDR and XCDR2 gives XCDR; XCDR2 requested with a mask of XCDR alone also
    // gives XCDR.
    return mask == kXcdr2 ? DDS_XCDR2_DATA_REPRESENTATION : DDS_XCDR_DATA_REPRESENTATION;
}

// Gives refusal's verdict as a boolean. The names serve the message only, and log_level 0 makes
// this a silent query.
DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_DataRepresentationId_t id,
                                                                      DDS_UnsignedLong mask, const char *topic_name,
                                                                      const char *type_name, int log_level) {
    const char *reason = refusal(id, mask);
    if (reason != nullptr) {
        logReason(log_level, reason, topic_name, type_name);
    }
    return toBoolean(reason == nullptr);
}

extern "C" DDS_C_API DDS_UnsignedShort
DDS_DataRepresentationQosPolicy_getNativeEncapsulation(DDS_DataRepresentationId_t id) {
    // Without a mask, AUTO is taken as XCDR. A caller whose type supports only XCDR2 needs the
    // variant with the mask, which returns 7 for AUTO in that case.
    switch (id) {
        case DDS_AUTO_DATA_REPRESENTATION:
        case DDS_XCDR_DATA_REPRESENTATION:
            return 1;
        case DDS_XCDR2_DATA_REPRESENTATION:
            return 7;
        default:
            logReason(OVX_LOG_BIT_EXCEPTION, id == DDS_XML_DATA_REPRESENTATION ? kNoXml : kMismatch, nullptr, nullptr);
            return kNoEncapsulation;
    }
}

extern "C" DDS_C_API DDS_UnsignedShort DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(
    DDS_DataRepresentationId_t id, DDS_UnsignedLong mask) {
    // AUTO is settled first because refusal accepts it with any mask. The choice follows the same
    // rule as the fallback in resolve_data_representation_id: 7 for a mask of exactly XCDR2,
    // otherwise 1.
    if (id == DDS_AUTO_DATA_REPRESENTATION) {
        return mask == kXcdr2 ? 7 : 1;
    }
    // XML that the mask allows needs its own exit. refusal would return NULL for it, and the last
    // line would then hand out 1, the number for XCDR. XML that the mask does not allow is caught
    // by refusal below.
    if (id == DDS_XML_DATA_REPRESENTATION && (mask & kXml) != 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE,
                         "DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask",
                         DDS_LOG_BAD_PARAMETER_s, "representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2");
        return kNoEncapsulation;
    }
    const char *reason = refusal(id, mask);
    if (reason != nullptr) {
        logReason(OVX_LOG_BIT_EXCEPTION, reason, nullptr, nullptr);
        return kNoEncapsulation;
    }
    // Only XCDR or XCDR2, each permitted by the mask, can get this far.
    return id == DDS_XCDR2_DATA_REPRESENTATION ? 7 : 1;
}

// ---- Consistency ---------------------------------------------------------------------

DDS_Boolean DDS_DataRepresentationQosPolicy_is_consistentI(const Representation *self, const char *topic_name,
                                                           const char *type_name, DDS_UnsignedLong mask,
                                                           DDS_Boolean is_writer, DDS_Boolean batching_enabled,
                                                           DDS_Boolean is_flat_data) {
    // Checks the ids against the mask first and the compression settings second, and returns at
    // the first failure. Self must not be null.
    static const char *const METHOD_NAME = "DDS_DataRepresentationQosPolicy_is_consistentI";
    // An empty list stands for XCDR.
    const DDS_DataRepresentationId_t xcdrOnly = DDS_XCDR_DATA_REPRESENTATION;
    const DDS_Long count = DDS_DataRepresentationIdSeq_get_length(&self->value);
    // An empty list still makes one pass, with xcdrOnly in place of an element, so the default is
    // checked against the mask like a listed id.
    for (DDS_Long i = 0; i < (count == 0 ? 1 : count); ++i) {
        const DDS_DataRepresentationId_t id = count == 0 ? xcdrOnly : DDS_DataRepresentationIdSeq_get(&self->value, i);
        // XML is rejected whatever the mask says, so this comes before the mask is looked at.
        if (id == DDS_XML_DATA_REPRESENTATION) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_s,
                             "The XML data representation is currently not supported.");
            return DDS_BOOLEAN_FALSE;
        }
        // AUTO is tested here because refusal lets it through. It resolves to XCDR unless the mask
        // is exactly XCDR2, so with other masks the XCDR bit must be present. A mask of XCDR2 and
        // XML therefore yields kNoXcdr.
        const char *reason = id == DDS_AUTO_DATA_REPRESENTATION
                                 ? (mask == kXcdr2 || (mask & kXcdr) != 0 ? nullptr : kNoXcdr)
                                 : refusal(id, mask);
        if (reason == nullptr) {
            continue;
        }
        // For ordinary types a mismatch is only a warning and the loop goes on, since the
        // conversion to the core replaces an unsupported id by the fallback.
        logReason(OVX_LOG_BIT_WARN, reason, topic_name, type_name);
        // Flat data turns the same mismatch into an error.
        if (is_flat_data) {
            DDSLog_messageParamString(
                OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                "Data Representation '%s' not allowed for flat data", PRESDataRepresentationId_toString(id));
            return DDS_BOOLEAN_FALSE;
        }
    }

    const Compression &s = self->compression_settings;
    const char *problem = nullptr;
    // Declared outside the branches because problem may point into it until the message is logged
    // below.
    char text[160];
    // The checks form one chain, so only the first problem found is reported. Later branches may
    // assume that the earlier ones did not apply.
    const DDS_CompressionIdMask ids = s.compression_ids;
    if (ids > DDS_COMPRESSION_ID_MASK_ALL) {
        problem = "The compression settings does not match zlib, bzip2 or lz4.";
    } else if (s.writer_compression_level > 10) {
        std::snprintf(text, sizeof(text), "The writer compression level (%d) is out of bounds. Min: 0 - Max: 10\n",
                      static_cast<int>(s.writer_compression_level));
        problem = text;
    } else if (s.writer_compression_threshold < -1) {
        std::snprintf(text, sizeof(text),
                      "The provided writer compression threshold (%d) is not within bounds [%d, %d].\n",
                      s.writer_compression_threshold, -1, 2147483647);
        // ids & (ids - 1) clears the lowest set bit, so a nonzero result means at least two ids: 6
        // & 5 is 4, while 4 & 3 is 0. With ids = 0 the subtraction wraps around, but the AND is
        // still 0.
        problem = text;
    } else if (is_writer && (ids & (ids - 1u)) != 0) {
        // No compression at all is fine with batching. For a writer the branch above has already
        // ruled out several ids, so here ZLIB must be the one selected.
        problem = "DataWriters only support one compression method.";
    } else if (batching_enabled && ids != 0 && (ids & DDS_COMPRESSION_ID_ZLIB) == 0) {
        problem =
            "DataWriters only support compression using the ZLIB compression algorithm when combined with "
            "batching.";
    }
    if (problem != nullptr) {
        // Two entries are logged, the specific cause first and then the policy member it belongs
        // to.
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_CompressionSettings_is_consistentI", OVX_LOG_ANY_s, problem);
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_s, "inconsistent compression_settings");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Conversions ---------------------------------------------------------------------

DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_to_presentation_qos(const Representation *self,
                                                                     PRESDataRepresentationQosPolicy *core,
                                                                     DDS_UnsignedLong mask) {
    const DDS_Long count = DDS_DataRepresentationIdSeq_get_length(&self->value);
    // Tested before core is written, so a list that is too long leaves the core policy untouched.
    if (count > kMaxCoreIds) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DataRepresentationQosPolicy_to_presentation_qos",
                         DDS_LOG_SET_FAILURE_s, "Maximum number of data representations currently supported are 4");
        return DDS_RETCODE_ERROR;
    }
    // The core holds at most four ids: announce no more than it holds.
    const DDS_Long maximum = DDS_DataRepresentationIdSeq_get_maximum(&self->value);
    core->maximum = maximum < kMaxCoreIds ? maximum : kMaxCoreIds;
    core->length = count;
    // Resolving each id keeps AUTO out of the core. Position and count are preserved, so
    // duplicates can appear: XCDR, XCDR2 with a mask of XCDR alone becomes XCDR, XCDR. An empty
    // list stays empty.
    for (DDS_Long i = 0; i < count; ++i) {
        core->value[i] = DDS_DataRepresentationQosPolicy_resolve_data_representation_id(
            DDS_DataRepresentationIdSeq_get(&self->value, i), mask);
    }
    core->compression_ids = self->compression_settings.compression_ids;
    core->writer_compression_level = self->compression_settings.writer_compression_level;
    core->writer_compression_threshold = self->compression_settings.writer_compression_threshold;
    return DDS_RETCODE_OK;
}

// Copies at most max_elements ids back from the core, then the compression settings. The ids are
// taken as they are: an AUTO that was resolved on the way in does not come back as AUTO.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(Representation *self,
                                                                           const PRESDataRepresentationQosPolicy *core,
                                                                           DDS_UnsignedLong max_elements) {
    static const char *const METHOD_NAME = "DDS_DataRepresentationQosPolicy_from_presentation_qos_ext";
    // A negative length counts as empty; casting it directly to unsigned would give a huge count.
    DDS_UnsignedLong count = core->length < 0 ? 0u : static_cast<DDS_UnsignedLong>(core->length);
    // Exceeding the caller's limit shortens the list with a warning and is no error: length 3 with
    // a limit of 2 copies the first two ids.
    if (count > max_elements) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_EMPTY_TEMPLATE,
                                  "Excess elements in source sequence. Only copying %u elements", max_elements);
        count = max_elements;
    }
    // A second limit, independent of the caller's, keeps the loop within the core's array even if
    // its length field says more.
    if (count > static_cast<DDS_UnsignedLong>(kMaxCoreIds)) {
        count = kMaxCoreIds;
    }
    const auto n = static_cast<DDS_Long>(count);
    // Length and room are set before the loop, which takes references to the elements and needs
    // them to exist.
    if (!DDS_DataRepresentationIdSeq_ensure_length(&self->value, n, n)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s,
                         "could not allocate members for the sequence");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&self->value, i) = core->value[i];
    }
    self->compression_settings = {core->compression_ids, core->writer_compression_level,
                                  core->writer_compression_threshold};
    return DDS_RETCODE_OK;
}

// Uses the core's own length as the limit, so the excess warning cannot occur; a negative length
// becomes 0 here as well, or the cast would turn it into a huge limit.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos(Representation *self,
                                                                       const PRESDataRepresentationQosPolicy *core) {
    return DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(
        self, core, core->length < 0 ? 0u : static_cast<DDS_UnsignedLong>(core->length));
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// kRepresentationPolicy sits in an unnamed namespace and is not visible elsewhere, so this
// reference is what gives other source files access to it.
const ddsqos::Policy &ddsqos::tables::representation = kRepresentationPolicy;
