// The subscriber's readers as a whole: found by builtin topic key, all
// deleted at once with their conditions, the access brackets over their
// samples, and the subscriber's own builtin topic key.
#include "dds_c/dds_c_subscription.h"
#include "src/infrastructure/entity/GroupContents.h"
#include "src/subscription/SubscriberKind.h"

// Thin C entry points that hand a subscriber to the ddsgroup templates, instantiated with
// DDS_SubscriberKindI so that the shared group code works on its reader list and its core reader
// group. No state is kept here. Each passes its own function name as a string, so renaming a
// function means changing its literal too.
extern "C" DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader_by_builtin_topic_key(
    DDS_Subscriber *self, const DDS_BuiltinTopicKey_t *key) {
    return ddsgroup::lookupByKey<DDS_SubscriberKindI>(self, key,
                                                      "DDS_Subscriber_lookup_datareader_by_builtin_topic_key");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_builtin_topic_key(DDS_Subscriber *self,
                                                                           DDS_BuiltinTopicKey_t *key) {
    return ddsgroup::builtinTopicKey<DDS_SubscriberKindI>(self, key, "DDS_Subscriber_get_builtin_topic_key");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self) {
    return ddsgroup::deleteContained<DDS_SubscriberKindI>(self, "DDS_Subscriber_delete_contained_entities");
}

// Opens the access bracket that end_access closes; DDS expects the two calls to be paired. They
// share callGroup and differ in the core function and the last argument, true here and false
// there.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_begin_access(DDS_Subscriber *self) {
    return ddsgroup::callGroup<DDS_SubscriberKindI>(self, "DDS_Subscriber_begin_access", "BEGIN ACCESS",
                                                    PRESPsReaderGroup_beginAccess, true);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_end_access(DDS_Subscriber *self) {
    return ddsgroup::callGroup<DDS_SubscriberKindI>(self, "DDS_Subscriber_end_access", "END ACCESS",
                                                    PRESPsReaderGroup_endAccess, false);
}
