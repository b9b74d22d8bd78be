// What the typed writer and reader templates call besides the untyped
// families: argument checks logged in the typed data submodule, the type
// check of narrow.
#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/generic/dds_c_data_TData.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DATA;

// A missing endpoint type name (an entity without topic) is never compared:
// such an entity is not narrowed.
bool carriesType(DDS_TopicDescription *description, const char *typeName) {
    // A writer without a topic arrives here with a null description, so the name is looked up only
    // behind the null test.
    const char *endpointTypeName =
        description != nullptr ? DDS_TopicDescription_get_endpoint_type_name(description) : nullptr;
    return endpointTypeName != nullptr && typeName != nullptr && std::strcmp(endpointTypeName, typeName) == 0;
}

// The result is the argument itself, not a new object, or null after one logged exception. The
// null test has to come first, because descriptionOf is called with the entity right after it.
template <class Entity>
Entity *narrowed(Entity *entity, DDS_TopicDescription *(*descriptionOf)(Entity *), const char *typeName,
                 const char *method, const char *nullText, const char *wrongText) {
    if (entity == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, nullText);
        return nullptr;
    }
    if (!carriesType(descriptionOf(entity), typeName)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, wrongText);
        return nullptr;
    }
    return entity;
}

// Gives writers the one-call shape that narrowed() expects: a writer reaches its description
// through its topic, while a reader has a function that does it directly.
DDS_TopicDescription *writerDescription(DDS_DataWriter *writer) {
    DDS_Topic *topic = DDS_DataWriter_get_topic(writer);
    return topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr;
}

}  // namespace

extern "C" {

// Answers true when the argument is missing, so a caller stops on true; the message identifies the
// argument by name.
DDS_C_API DDS_Boolean DDS_TypedData_is_missingI(const void *argument, const char *method, const char *name) {
    if (argument != nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, name);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_ReturnCode_t DDS_TypedData_refuse_loanI(const char *method, const char *operation) {
    char text[128];
    // The fixed words take 62 characters, so an operation name of up to 65 fits in the 128 bytes
    // with the terminator; with a longer one snprintf cuts the end of the sentence.
    std::snprintf(text, sizeof(text), "%s() only supported for topic-types with transfer mode shmem-ref",
                  operation != nullptr ? operation : "loan");
    DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, text);
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_C_API DDS_DataWriter *DDS_DataWriter_narrow_to_typeI(DDS_DataWriter *writer, const char *type_name,
                                                         const char *method) {
    return narrowed(writer, &writerDescription, type_name, method, "null writer", "wrong type writer");
}

DDS_C_API DDS_DataReader *DDS_DataReader_narrow_to_typeI(DDS_DataReader *reader, const char *type_name,
                                                         const char *method) {
    return narrowed(reader, &DDS_DataReader_get_topicdescription, type_name, method, "null reader",
                    "wrong type reader");
}

}  // extern "C"
