/* A discovery plug-in built as its own shared library, loaded by name by the
 * participant tests: it counts every call it receives and keeps what its
 * create function was given. It uses only the public headers' types and
 * links to nothing. */
#include <string.h>

#include "dds_c/dds_c_discovery_plugin.h"
#include "CountingDiscoveryPlugin.h"

#if defined(__GNUC__)
/* Keeps the marked functions visible to a lookup by name even if the library is built with hidden
   symbols. Everything else here is static and is reached through the records or the counts
   pointer. */
#define COUNTING_EXPORT __attribute__((visibility("default")))
#else
#define COUNTING_EXPORT
#endif

/* Shared by both records, and zero when the library is loaded. Nothing in this plug-in resets it,
   so the counts add up over all participants that use the same loaded library. */
static CountingDiscoveryPluginCounts g_counts;

/* Hands out the live counters and not a copy, so a caller that keeps the pointer also sees later
   calls. */
COUNTING_EXPORT CountingDiscoveryPluginCounts *CountingDiscoveryPlugin_counts(void) { return &g_counts; }

/* The slots of both records, typed for each; only the counted ones are
 * called by the participant. */
#define UNUSED3(a, b, c) \
    (void)(a);           \
    (void)(b);           \
    (void)(c)
/* Makes one set of functions for the record type R, with R as the prefix of their names, so that
   each slot has its exact type and needs no cast. Both sets count into g_counts: one enabled call
   on each record makes local_enabled 2. A registration counts only with a handle. The name copy
   leaves the last byte of the buffer alone, which is zero from the start, so a long name is cut
   but still terminated. The deleted key is that of the latest call. Delete only counts, since the
   records are static. */
#define COUNTING_SLOTS(R)                                                                                           \
    static void R##_registered(R *self, KLUV_Discovery_PluginHandle handle) {                                       \
        (void)self;                                                                                                 \
        if (handle != NULL) {                                                                                       \
            ++g_counts.registered;                                                                                  \
        }                                                                                                           \
    }                                                                                                               \
    static DDS_Long R##_information(R *self, void *context, void *value) {                                          \
        UNUSED3(self, context, value);                                                                              \
        return 0;                                                                                                   \
    }                                                                                                               \
    static void R##_enabled(R *self, void *context, const DDS_ParticipantBuiltinTopicData *data) {                  \
        (void)self;                                                                                                 \
        (void)context;                                                                                              \
        ++g_counts.local_enabled;                                                                                   \
        if (data->participant_name.name != NULL) {                                                                  \
            strncpy(g_counts.participant_name, data->participant_name.name, sizeof(g_counts.participant_name) - 1); \
        }                                                                                                           \
    }                                                                                                               \
    static void R##_deletedLocal(R *self, void *context, const DDS_BuiltinTopicKey_t *key) {                        \
        (void)self;                                                                                                 \
        (void)context;                                                                                              \
        ++g_counts.local_deleted;                                                                                   \
        g_counts.deleted_key = *key;                                                                                \
    }                                                                                                               \
    static void R##_participantData(R *self, void *context, const DDS_ParticipantBuiltinTopicData *data) {          \
        UNUSED3(self, context, data);                                                                               \
    }                                                                                                               \
    static void R##_key(R *self, void *context, const DDS_BuiltinTopicKey_t *key) { UNUSED3(self, context, key); }  \
    static void R##_delete(R *self) {                                                                               \
        (void)self;                                                                                                 \
        ++g_counts.deleted;                                                                                         \
    }

/* The two expansions must come before the tables below, which refer to the generated functions by
   name. */
COUNTING_SLOTS(KLUV_Discovery_ParticipantPlugin)
COUNTING_SLOTS(KLUV_Discovery_EndpointPlugin)

static DDS_Long compare(const void *left, const void *right) { return left == right ? 0 : 1; }

/* Shortens the signatures of the slots that only the endpoint record has and that the macro
   therefore does not make. */
typedef KLUV_Discovery_EndpointPlugin EP;
/* Has two arguments more than UNUSED3 takes, so they are discarded one by one. */
static void remoteUnregistered(EP *self, void *context, const DDS_BuiltinTopicKey_t *key, void *a, void *b) {
    UNUSED3(self, context, key);
    (void)a;
    (void)b;
}
static void remoteDeleted(EP *self, void *context, const DDS_BuiltinTopicKey_t *key, void *a) {
    UNUSED3(self, context, key);
    (void)a;
}
/* Fills two neighbouring slots of the endpoint table, which take the same arguments; subscription
   does the same for its pair. */
static void publication(EP *self, void *context, const struct DDS_PublicationBuiltinTopicData *data) {
    UNUSED3(self, context, data);
}
static void subscription(EP *self, void *context, const struct DDS_SubscriptionBuiltinTopicData *data) {
    UNUSED3(self, context, data);
}

/* Called by every create function, so created counts calls and not records: the one that answers
   NULL is included. The counters are shared, and a property given to both a participant and an
   endpoint create counts twice. */
static void inspect(const DDS_PropertyQosPolicy *properties) {
    DDS_Long i;
    ++g_counts.created;
    for (i = 0; i < properties->value.length; ++i) {
        /* Reads the sequence's buffer directly, because the accessor functions would have to be
           linked from the library. With a length of 0 the buffer is not touched. */
        const DDS_Property_t *p = &properties->value.contiguous_buffer[i];
        /* Only the presence of the name counts; the pointer given as the value is neither read nor
           used. */
        if (strcmp(p->name, "domain_participant_ptr") == 0) {
            ++g_counts.saw_participant_ptr;
        } else if (strcmp(p->name, "property_validation_action") == 0) {
            ++g_counts.saw_validation_action;
        } else if (strcmp(p->name, "prefix") == 0) {
            /* The name has to be exactly this word. A property whose name merely begins with it is
               not counted. */
            ++g_counts.saw_prefix;
        } else if (strcmp(p->name, "setting") == 0 && strcmp(p->value, "on") == 0) {
            /* The one property whose value is checked too: a setting of anything but on leaves the
               counter alone. */
            ++g_counts.saw_own_property;
        }
    }
}

/* Filled by position, so the order must follow the struct. The compiler does not catch every swap:
   enabled and participantData have the same signature, as do deletedLocal and key, and exchanging
   them would only make the counts wrong. The compare function in the first slot knows just same or
   different, 0 or 1, and gives no order. */
static KLUV_Discovery_ParticipantPlugin g_participantPlugin = {
    compare,
    KLUV_Discovery_ParticipantPlugin_registered,
    KLUV_Discovery_ParticipantPlugin_information,
    KLUV_Discovery_ParticipantPlugin_enabled,
    KLUV_Discovery_ParticipantPlugin_participantData,
    KLUV_Discovery_ParticipantPlugin_deletedLocal,
    KLUV_Discovery_ParticipantPlugin_participantData,
    KLUV_Discovery_ParticipantPlugin_key,
    KLUV_Discovery_ParticipantPlugin_delete,
};

/* Also filled by position. The slots for remote endpoints and for publications and subscriptions
   do nothing; registered, enabled, deletedLocal and delete add to the same counters as the
   participant record. */
static KLUV_Discovery_EndpointPlugin g_endpointPlugin = {
    compare,
    KLUV_Discovery_EndpointPlugin_registered,
    KLUV_Discovery_EndpointPlugin_participantData,
    remoteUnregistered,
    remoteDeleted,
    KLUV_Discovery_EndpointPlugin_information,
    KLUV_Discovery_EndpointPlugin_enabled,
    KLUV_Discovery_EndpointPlugin_deletedLocal,
    publication,
    publication,
    KLUV_Discovery_EndpointPlugin_key,
    subscription,
    subscription,
    KLUV_Discovery_EndpointPlugin_key,
    KLUV_Discovery_EndpointPlugin_delete,
};

COUNTING_EXPORT KLUV_Discovery_ParticipantPlugin *CountingDiscoveryPlugin_create_participant(
    const DDS_PropertyQosPolicy *properties) {
    /* Runs before the record is returned, and only reads the properties; no pointer to them is
       kept. */
    inspect(properties);
    /* The same static record for every call, so nobody may free it, and its delete slot indeed
       frees nothing. */
    return &g_participantPlugin;
}

COUNTING_EXPORT KLUV_Discovery_EndpointPlugin *CountingDiscoveryPlugin_create_endpoint(
    const DDS_PropertyQosPolicy *properties) {
    inspect(properties);
    /* Static like the participant record: several participants that create an endpoint plug-in
       share this one object. */
    return &g_endpointPlugin;
}

/* A create function that makes nothing. */
COUNTING_EXPORT KLUV_Discovery_ParticipantPlugin *CountingDiscoveryPlugin_create_none(
    const DDS_PropertyQosPolicy *properties) {
    /* The call is counted before NULL is answered, so a test can tell a create function that made
       nothing from one that was not called. */
    inspect(properties);
    return NULL;
}
