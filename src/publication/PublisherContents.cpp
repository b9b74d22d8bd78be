// The publisher's writers as a whole: found by name or builtin topic key,
// all deleted at once, and the publisher's own builtin topic key.
#include "dds_c/dds_c_publication.h"
#include "src/infrastructure/entity/GroupContents.h"
#include "src/publication/PublisherKind.h"

// Finds a publisher's writers by name or key, deletes them together and reports the publisher's
// own key, by binding shared group templates to DDS_PublisherKindI. Each function adds only its
// own method name, and the kind supplies the writer list, the core group and the deletion steps.
extern "C" DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_name(DDS_Publisher *self,
                                                                             const char *datawriter_name) {
    return ddsgroup::lookupByName<DDS_PublisherKindI>(self, datawriter_name, "datawriter_name",
                                                      "DDS_Publisher_lookup_datawriter_by_name");
}

extern "C" DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_builtin_topic_key(
    DDS_Publisher *self, const DDS_BuiltinTopicKey_t *key) {
    return ddsgroup::lookupByKey<DDS_PublisherKindI>(self, key, "DDS_Publisher_lookup_datawriter_by_builtin_topic_key");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_builtin_topic_key(DDS_Publisher *self,
                                                                          DDS_BuiltinTopicKey_t *key) {
    return ddsgroup::builtinTopicKey<DDS_PublisherKindI>(self, key, "DDS_Publisher_get_builtin_topic_key");
}

// The kind keeps the question whether the writers can go (endpointsDeletable) apart from the
// deletion itself (deleteEndpoints), which can still report a refusal.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self) {
    return ddsgroup::deleteContained<DDS_PublisherKindI>(self, "DDS_Publisher_delete_contained_entities");
}
