// What a data reader tells about itself: its key as a builtin topic key,
// whether such a key denotes a keyed reader, its type plug-in data, its type
// name and data protection, and the QoS it inherits from its topic. The
// writer has the same family; the rules they share live in one place.
#include "core/log/CommonTemplates.h"
#include "src/infrastructure/entity/EndpointProtection.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQosOverlay.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Without a security plug-in the core grants a reader no endpoint security
// attributes: the mask is not valid and nothing is protected.
constexpr DDS_UnsignedLong kNoSecurityAttributes = 0;

}  // namespace

DDS_ReturnCode_t DDS_DataReaderQos_copy_from_topic_qosI(DDS_DataReaderQos *self, const DDS_TopicQos *topic_qos) {
    return DDS_EndpointQos_copy_from_topic_qosI(self, topic_qos, kSubmodule, "DDS_DataReaderQos_copy_from_topic_qosI");
}

extern "C" {

DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_builtin_topic_key(DDS_DataReader *self, DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_builtin_topic_key";
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    MIGRtpsGuid guid{};
    PRESPsReader_getGuid(self->_reader, &guid);
    *key = DDS_BuiltinTopicKey_t{{guid.hostId, guid.appId, guid.instanceId, guid.objectId}};
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_Boolean DDS_DataReader_is_keyed(const DDS_BuiltinTopicKey_t *key) {
    if (DDS_Argument_isMissingI(key, kSubmodule, "DDS_DataReader_is_keyed", "key")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Entity_is_keyed_endpoint_keyI(key, DDS_DATAREADER_ENTITY_KIND) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API void *DDS_DataReader_get_endpoint_dataI(DDS_DataReader *self) {
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_get_endpoint_dataI", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return PRESPsReader_getEndpointData(self->_reader, nullptr);
}

DDS_C_API DDS_Boolean DDS_DataReader_compare_typeI(DDS_DataReader *self, const char *type_name) {
    if (!DDS_DataReader_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_compare_typeI", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_TopicDescription_has_endpoint_type_nameI(self->_topic, type_name);
}

DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_data_protection_kindI(DDS_DataReader *self, DDS_Long *protection_kind) {
    return DDS_Endpoint_report_protection_kindI(
        self, DDS_EndpointSecurityAttributes_get_protection_kindI(kNoSecurityAttributes), protection_kind, kSubmodule,
        "DDS_DataReader_get_data_protection_kindI");
}

}  // extern "C"
