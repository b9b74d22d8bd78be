/* QoS policy values: the standard policies and the entity-level extension
 * policies, each a plain value structure with its family of operations
 * (initialize, finalize, copy, equals, save as XML).
 *
 * Conventions shared by every policy:
 * - Booleans are one byte; counts are 32-bit signed with -1 meaning
 *   unlimited (DDS_LENGTH_UNLIMITED) and -2 automatic (DDS_LENGTH_AUTO).
 * - Strings are owned by the policy (core heap), NULL meaning "not set".
 * - save writes the policy's XML element into a save context; given a base,
 *   it writes only what differs from the base, and nothing at all when the
 *   two are equal.
 *
 * - Kinds are 32-bit integers with named values: a value out of range is
 *   still a value that the checks and saves can refuse.
 *
 * This header holds the pool sizing record, durability and the timing,
 * reliability, ordering, ownership, history, limits and lifecycle
 * policies; the others are in the dds_c_qos_*.h headers included at the
 * end. */
#ifndef dds_c_qos_h
#define dds_c_qos_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_xml_helper.h"

/* Declares the C-linkage records that carry quality-of-service settings, and the functions that
   work on them. Callers fill a record, compare it with another through its equals function, and
   hand it to its save function along with an optional base and the XML context being written.
   Storage settings nest inside durability, and allocation settings nest inside storage settings,
   so the order of declarations matters. Records that hold strings must pass through initialize
   before use and finalize afterwards; records made only of numbers, flags and durations have no
   such life cycle here. No state is shared between calls except the save context the caller passes
   in. */
DDS_C_BEGIN_DECLS

#ifndef DDS_AUTO_COUNT
#define DDS_AUTO_COUNT (-2)
#endif

/* Templates of the policy checks and saves. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_s;
/* These are extern declarations only, so each including source refers to the one definition in the
   library instead of getting a copy of its own. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu;

/* ---- Allocation settings ---------------------------------------------- */

/* How a pool of objects is sized. */
typedef struct DDS_AllocationSettings_t {
    /* With limits of 1 and 100, the consistency check accepts -2 and any value from 1 to 100; it
       refuses 0, which is below the minimum without being -2, and 101. */
    DDS_Long initial_count;
    /* The check's upper bound applies only to positive values, so -1 (unlimited) is not refused
       for exceeding max_max_count. In an addition -1 absorbs the other operand: {2, -1, 5} plus
       {3, 10, -1} gives {5, -1, -1}. */
    DDS_Long max_count;
    /* The consistency check takes no bound for this field, so a caller that needs a ceiling on
       growth steps has to test it separately. */
    DDS_Long incremental_count;
} DDS_AllocationSettings_t;
/* A second name for the same type, not a new one: pointers to either are interchangeable, which
   lets records embed the short name while the functions take the _t form. */
typedef DDS_AllocationSettings_t DDS_AllocationSettings;

/* The check with caller-given bounds: initial_count below min_initial_count
 * must be -2, else at most max_initial_count; a positive max_count at most
 * max_max_count. Logs the first failing rule. */
DDS_C_API DDS_Boolean DDS_AllocationSettings_is_consistent_with_limit(const DDS_AllocationSettings_t *self,
                                                                      DDS_Long min_initial_count,
                                                                      DDS_Long max_initial_count,
                                                                      DDS_Long max_max_count);
/* Per field: -1 when either operand is -1, else the sum. result may be an
 * operand. Returns result. */
DDS_C_API DDS_AllocationSettings_t *DDS_AllocationSettings_add(DDS_AllocationSettings_t *result,
                                                               const DDS_AllocationSettings_t *left,
                                                               const DDS_AllocationSettings_t *right);
/* The element name is a parameter because one owner can hold several of these records, as the
   storage settings do with their two writer caches, and each needs its own tag in the XML. */
DDS_C_API void DDS_AllocationSettings_save(const char *tag_name, const DDS_AllocationSettings_t *self,
                                           const DDS_AllocationSettings_t *base, OVXXMLSaveContext *context);

/* ---- Durability -------------------------------------------------------- */

typedef DDS_Long DDS_DurabilityQosPolicyKind;
/* The numbers rise with the strength of the guarantee, in the order the DDS standard uses for
   matching: an offered kind must be at least the requested one. A transient-local writer (1)
   therefore satisfies a volatile reader (0) but not a transient one (2). Renumbering would break
   any comparison by value. */
enum {
    DDS_VOLATILE_DURABILITY_QOS = 0,
    DDS_TRANSIENT_LOCAL_DURABILITY_QOS = 1,
    DDS_TRANSIENT_DURABILITY_QOS = 2,
    DDS_PERSISTENT_DURABILITY_QOS = 3
};

/* The typedef is a plain DDS_Long and not the enum, because C leaves the size of an enum type to
   the compiler. This fixes the field width, but the compiler will not object when a constant from
   another kind is stored. */
typedef DDS_Long DDS_PersistentJournalKind;
/* Zero selects DELETE and not OFF, so a zero-filled record does not mean that journaling is
   disabled. */
enum {
    DDS_DELETE_PERSISTENT_JOURNAL = 0,
    DDS_TRUNCATE_PERSISTENT_JOURNAL = 1,
    DDS_PERSIST_PERSISTENT_JOURNAL = 2,
    DDS_MEMORY_PERSISTENT_JOURNAL = 3,
    DDS_WAL_PERSISTENT_JOURNAL = 4,
    DDS_OFF_PERSISTENT_JOURNAL = 5
};

typedef DDS_Long DDS_PersistentSynchronizationKind;
/* OFF is 2 here but 5 among the journal kinds. Both kinds are DDS_Long underneath, so swapping the
   two constants compiles without a warning: a journal OFF stored here would be out of range, and a
   synchronization OFF stored as a journal kind would mean PERSIST. */
enum {
    DDS_NORMAL_PERSISTENT_SYNCHRONIZATION = 0,
    DDS_FULL_PERSISTENT_SYNCHRONIZATION = 1,
    DDS_OFF_PERSISTENT_SYNCHRONIZATION = 2
};

/* An extern object is not a constant expression in C, so this value cannot be used in a case label
   or a static initializer; compare or assign it at run time. */
extern DDS_C_API const DDS_Long DDS_AUTO_WRITER_DEPTH;

/* Owns two strings, so structure assignment is not a valid copy: both records would hold the same
   pointers and finalizing both would release them twice. Use the copy function below. */
typedef struct DDS_PersistentStorageSettings {
    DDS_Boolean enable;
    /* Finalize releases this string, so it has to come from the core heap; a string literal or a
       stack buffer must not be stored here directly. */
    char *file_name;
    char *trace_file_name;
    DDS_PersistentJournalKind journal_kind;
    DDS_PersistentSynchronizationKind synchronization_kind;
    DDS_Boolean vacuum;
    DDS_Boolean restore;
    /* The two caches are sized independently, one for instances and one for samples, and each
       follows the count conventions of the allocation record, including -1 for unlimited. */
    DDS_AllocationSettings writer_instance_cache_allocation;
    DDS_AllocationSettings writer_sample_cache_allocation;
    DDS_Boolean writer_memory_state;
    /* Unsigned, so the -1 and -2 conventions for counts do not apply: storing -1 would yield
       4294967295. */
    DDS_UnsignedLong reader_checkpoint_frequency;
} DDS_PersistentStorageSettings;

/* Embeds the storage settings by value and so takes on ownership of their strings. That is why
   this policy has initialize, finalize and copy functions while purely numeric policies such as
   deadline have none. */
typedef struct DDS_DurabilityQosPolicy {
    DDS_DurabilityQosPolicyKind kind;
    /* A one-byte flag followed by a 32-bit field normally leaves padding whose content is
       unspecified. Compare policies with the equals function and not with memcmp, which could
       report equal policies as different. */
    DDS_Boolean direct_communication;
    DDS_Long writer_depth;
    DDS_PersistentStorageSettings storage_settings;
} DDS_DurabilityQosPolicy;

/* Must run first on fresh storage. Until then the string pointers are indeterminate, and finalize
   would take them for strings the policy owns. */
DDS_C_API void DDS_DurabilityQosPolicy_initialize(DDS_DurabilityQosPolicy *self);
/* Ends the ownership of the strings in the nested storage settings. Any pointer previously read
   from those fields must not be used afterwards. */
DDS_C_API void DDS_DurabilityQosPolicy_finalize(DDS_DurabilityQosPolicy *self);
/* The destination gets strings of its own, so source and destination can be changed and finalized
   independently of each other. */
DDS_C_API DDS_DurabilityQosPolicy *DDS_DurabilityQosPolicy_copy(DDS_DurabilityQosPolicy *self,
                                                                const DDS_DurabilityQosPolicy *src);
DDS_C_API DDS_Boolean DDS_DurabilityQosPolicy_equals(const DDS_DurabilityQosPolicy *left,
                                                     const DDS_DurabilityQosPolicy *right);
/* When only one setting differs from the base, the output holds that difference alone, so it can
   be understood only together with the same base. Save without a base to get a self-contained
   element. */
DDS_C_API void DDS_DurabilityQosPolicy_save(const DDS_DurabilityQosPolicy *self, const DDS_DurabilityQosPolicy *base,
                                            OVXXMLSaveContext *context);

/* The nested record has its own set of operations, so it can be managed outside a durability
   policy. Do not finalize it separately and then leave its old pointers inside a policy that will
   be finalized later. */
DDS_C_API void DDS_PersistentStorageSettings_initialize(DDS_PersistentStorageSettings *self);
DDS_C_API void DDS_PersistentStorageSettings_finalize(DDS_PersistentStorageSettings *self);
DDS_C_API DDS_PersistentStorageSettings *DDS_PersistentStorageSettings_copy(DDS_PersistentStorageSettings *self,
                                                                            const DDS_PersistentStorageSettings *src);
DDS_C_API DDS_Boolean DDS_PersistentStorageSettings_equals(const DDS_PersistentStorageSettings *left,
                                                           const DDS_PersistentStorageSettings *right);

/* ---- Timing, reliability, ordering and ownership ----------------------- */

typedef struct DDS_DeadlineQosPolicy {
    /* Under the DDS matching rule the writer's offered period must not exceed the reader's
       requested one: an offer of 1 s meets a request of 2 s, but not the reverse. */
    DDS_Duration_t period;
} DDS_DeadlineQosPolicy;

typedef struct DDS_LatencyBudgetQosPolicy {
    DDS_Duration_t duration;
} DDS_LatencyBudgetQosPolicy;

typedef DDS_Long DDS_LivelinessQosPolicyKind;
enum {
    /* Numbered from weakest to strongest as in the DDS standard, where the offered kind must be at
       least the requested kind. Keep the order if a kind is ever added. */
    DDS_AUTOMATIC_LIVELINESS_QOS = 0,
    DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS = 1,
    DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS = 2
};

typedef struct DDS_LivelinessQosPolicy {
    DDS_LivelinessQosPolicyKind kind;
    DDS_Duration_t lease_duration;
    DDS_Long assertions_per_lease_duration;
} DDS_LivelinessQosPolicy;

typedef struct DDS_LifespanQosPolicy {
    DDS_Duration_t duration;
} DDS_LifespanQosPolicy;

typedef struct DDS_TimeBasedFilterQosPolicy {
    /* The DDS standard requires a reader's deadline period to be at least this separation. A
       separation of 2 s with a deadline of 1 s is inconsistent, since the filter alone would make
       every deadline pass unmet. */
    DDS_Duration_t minimum_separation;
} DDS_TimeBasedFilterQosPolicy;

typedef DDS_Long DDS_ReliabilityQosPolicyKind;
enum { DDS_BEST_EFFORT_RELIABILITY_QOS = 0, DDS_RELIABLE_RELIABILITY_QOS = 1 };

typedef DDS_Long DDS_ReliabilityQosPolicyAcknowledgmentModeKind;
enum {
    DDS_PROTOCOL_ACKNOWLEDGMENT_MODE = 0,
    DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE = 1,
    DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE = 2,
    DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE = 3
};

typedef DDS_Long DDS_InstanceStateConsistencyKind;
/* These values are not handed to the core as they are: the conversion function declared below maps
   them and reports any other value as a bad parameter, so its return code must be checked before
   its output is used. */
enum { DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY = 0, DDS_RECOVER_INSTANCE_STATE_CONSISTENCY = 1 };

typedef struct DDS_ReliabilityQosPolicy {
    DDS_ReliabilityQosPolicyKind kind;
    /* Bounds how long a reliable write may wait for room, for example when the resource limits are
       reached; it is not a limit on delivery time. */
    DDS_Duration_t max_blocking_time;
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind acknowledgment_kind;
    DDS_InstanceStateConsistencyKind instance_state_consistency_kind;
} DDS_ReliabilityQosPolicy;

typedef DDS_Long DDS_DestinationOrderQosPolicyKind;
/* Source ordering ranks above reception ordering in DDS matching, so a writer offering 1 satisfies
   a reader requesting 0, but not the other way round. */
enum { DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS = 0, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS = 1 };

typedef DDS_Long DDS_DestinationOrderQosPolicyScopeKind;
enum { DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS = 0, DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS = 1 };

typedef struct DDS_DestinationOrderQosPolicy {
    DDS_DestinationOrderQosPolicyKind kind;
    DDS_DestinationOrderQosPolicyScopeKind scope;
    DDS_Duration_t source_timestamp_tolerance;
} DDS_DestinationOrderQosPolicy;

typedef DDS_Long DDS_OwnershipQosPolicyKind;
/* Unlike durability or liveliness, there is no stronger side here: the DDS standard requires
   writer and reader to have the same kind, so test for equality and not for order. */
enum { DDS_SHARED_OWNERSHIP_QOS = 0, DDS_EXCLUSIVE_OWNERSHIP_QOS = 1 };

typedef struct DDS_OwnershipQosPolicy {
    DDS_OwnershipQosPolicyKind kind;
} DDS_OwnershipQosPolicy;

typedef struct DDS_OwnershipStrengthQosPolicy {
    /* A signed rank and not a count, so -1 is an ordinary low strength and does not mean
       unlimited. It matters only under exclusive ownership, where the strongest live writer of an
       instance prevails. */
    DDS_Long value;
} DDS_OwnershipStrengthQosPolicy;

typedef DDS_Long DDS_PresentationQosPolicyAccessScopeKind;
/* The first three widen from instance to topic to group and can be ranked by number. The last one
   is outside that ranking and needs its own case: by number alone, a request of 3 would exceed
   every real scope offered. */
enum {
    DDS_INSTANCE_PRESENTATION_QOS = 0,
    DDS_TOPIC_PRESENTATION_QOS = 1,
    DDS_GROUP_PRESENTATION_QOS = 2,
    DDS_HIGHEST_OFFERED_PRESENTATION_QOS = 3
};

typedef struct DDS_PresentationQosPolicy {
    DDS_PresentationQosPolicyAccessScopeKind access_scope;
    DDS_Boolean coherent_access;
    DDS_Boolean ordered_access;
    DDS_Boolean drop_incomplete_coherent_set;
} DDS_PresentationQosPolicy;

DDS_C_API DDS_Boolean DDS_DeadlineQosPolicy_equals(const DDS_DeadlineQosPolicy *left,
                                                   const DDS_DeadlineQosPolicy *right);
DDS_C_API void DDS_DeadlineQosPolicy_save(const DDS_DeadlineQosPolicy *self, const DDS_DeadlineQosPolicy *base,
                                          OVXXMLSaveContext *context);

/* Both arguments must be valid; sec and nanosec are compared as they are. */
DDS_C_API DDS_Boolean DDS_LatencyBudgetQosPolicy_equalI(const DDS_LatencyBudgetQosPolicy *left,
                                                        const DDS_LatencyBudgetQosPolicy *right);
/* The caller supplies the element name and a commented flag, so this function does not fit the
   common (self, base, context) shape and cannot be called through a pointer of that type. */
DDS_C_API void DDS_LatencyBudgetQosPolicy_save(const char *tag, const DDS_LatencyBudgetQosPolicy *self,
                                               const DDS_LatencyBudgetQosPolicy *base, DDS_Boolean commented,
                                               OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_LivelinessQosPolicy_equals(const DDS_LivelinessQosPolicy *left,
                                                     const DDS_LivelinessQosPolicy *right);
DDS_C_API void DDS_LivelinessQosPolicy_save(const DDS_LivelinessQosPolicy *self, const DDS_LivelinessQosPolicy *base,
                                            OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_LifespanQosPolicy_equals(const DDS_LifespanQosPolicy *left,
                                                   const DDS_LifespanQosPolicy *right);
DDS_C_API void DDS_LifespanQosPolicy_save(const DDS_LifespanQosPolicy *self, const DDS_LifespanQosPolicy *base,
                                          OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_TimeBasedFilterQosPolicy_equals(const DDS_TimeBasedFilterQosPolicy *left,
                                                          const DDS_TimeBasedFilterQosPolicy *right);
DDS_C_API void DDS_TimeBasedFilterQosPolicy_save(const DDS_TimeBasedFilterQosPolicy *self,
                                                 const DDS_TimeBasedFilterQosPolicy *base, OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_ReliabilityQosPolicy_equals(const DDS_ReliabilityQosPolicy *left,
                                                      const DDS_ReliabilityQosPolicy *right);
/* Takes an extra flag that decides whether hidden fields are included, so two saves of the same
   policy are comparable only when both used the same flag. */
DDS_C_API void DDS_ReliabilityQosPolicy_save(const DDS_ReliabilityQosPolicy *self, const DDS_ReliabilityQosPolicy *base,
                                             DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);
/* Writes the core value (0 or 1) of an instance state consistency kind;
 * DDS_RETCODE_BAD_PARAMETER for any other kind. */
DDS_C_API DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
    DDS_InstanceStateConsistencyKind kind, DDS_Long *out);

DDS_C_API DDS_Boolean DDS_DestinationOrderQosPolicy_equals(const DDS_DestinationOrderQosPolicy *left,
                                                           const DDS_DestinationOrderQosPolicy *right);
DDS_C_API void DDS_DestinationOrderQosPolicy_save(const DDS_DestinationOrderQosPolicy *self,
                                                  const DDS_DestinationOrderQosPolicy *base,
                                                  OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_OwnershipQosPolicy_equals(const DDS_OwnershipQosPolicy *left,
                                                    const DDS_OwnershipQosPolicy *right);
DDS_C_API void DDS_OwnershipQosPolicy_save(const DDS_OwnershipQosPolicy *self, const DDS_OwnershipQosPolicy *base,
                                           OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_OwnershipStrengthQosPolicy_equals(const DDS_OwnershipStrengthQosPolicy *left,
                                                            const DDS_OwnershipStrengthQosPolicy *right);
DDS_C_API void DDS_OwnershipStrengthQosPolicy_save(const DDS_OwnershipStrengthQosPolicy *self,
                                                   const DDS_OwnershipStrengthQosPolicy *base,
                                                   OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_PresentationQosPolicy_equals(const DDS_PresentationQosPolicy *left,
                                                       const DDS_PresentationQosPolicy *right);
DDS_C_API void DDS_PresentationQosPolicy_save(const DDS_PresentationQosPolicy *self,
                                              const DDS_PresentationQosPolicy *base, OVXXMLSaveContext *context);

/* ---- History, limits, durability service, lifecycle, entity factory ---- */

typedef DDS_Long DDS_HistoryQosPolicyKind;
/* The history depth counts only for KEEP_LAST, where it is the number of samples kept per
   instance; under KEEP_ALL the resource limits are what bound the storage. */
enum { DDS_KEEP_LAST_HISTORY_QOS = 0, DDS_KEEP_ALL_HISTORY_QOS = 1 };

typedef struct DDS_HistoryQosPolicy {
    DDS_HistoryQosPolicyKind kind;
    /* In the DDS standard this must fit within max_samples_per_instance: a depth of 10 with a
       limit of 5 is inconsistent, while a limit of -1 admits any depth. */
    DDS_Long depth;
} DDS_HistoryQosPolicy;

typedef struct DDS_ResourceLimitsQosPolicy {
    /* Test for -1 before comparing against any of the maximums. An initial_samples of 32 fits an
       unlimited max_samples, although 32 is numerically greater than -1. The standard also
       requires a finite max_samples to be no smaller than max_samples_per_instance. */
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
    DDS_Long initial_samples;
    DDS_Long initial_instances;
    DDS_Long instance_hash_buckets;
} DDS_ResourceLimitsQosPolicy;

/* Repeats the history and limit settings as flat fields instead of embedding those policies. They
   are separate values from the entity's own history and limits, and a change to those records does
   not reach this one. */
typedef struct DDS_DurabilityServiceQosPolicy {
    DDS_Duration_t service_cleanup_delay;
    DDS_HistoryQosPolicyKind history_kind;
    DDS_Long history_depth;
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
} DDS_DurabilityServiceQosPolicy;

typedef struct DDS_WriterDataLifecycleQosPolicy {
    DDS_Boolean autodispose_unregistered_instances;
    DDS_Duration_t autopurge_unregistered_instances_delay;
    DDS_Duration_t autopurge_disposed_instances_delay;
} DDS_WriterDataLifecycleQosPolicy;

typedef struct DDS_ReaderDataLifecycleQosPolicy {
    /* Samples and instances have separate delays, for both the disposed and the no-writer case, so
       changing one leaves the other three as they were. An infinite duration means the
       corresponding purge never comes due. */
    DDS_Duration_t autopurge_nowriter_samples_delay;
    DDS_Duration_t autopurge_disposed_samples_delay;
    DDS_Duration_t autopurge_disposed_instances_delay;
    DDS_Duration_t autopurge_nowriter_instances_delay;
} DDS_ReaderDataLifecycleQosPolicy;

typedef struct DDS_EntityFactoryQosPolicy {
    /* When true, an enabled factory enables the entities it creates at once. When false, the
       application must enable each one itself, which leaves time to finish its setup first. */
    DDS_Boolean autoenable_created_entities;
} DDS_EntityFactoryQosPolicy;

typedef DDS_Long DDS_DataReaderInstanceRemovalKind;
/* No record in this header has a field of this kind; it is declared ahead of the includes at the
   end so that the headers named there can use it. */
enum {
    DDS_NO_INSTANCE_REMOVAL = 0,
    DDS_EMPTY_INSTANCE_REMOVAL = 1,
    DDS_FULLY_PROCESSED_INSTANCE_REMOVAL = 2,
    DDS_ANY_INSTANCE_REMOVAL = 3
};

DDS_C_API DDS_Boolean DDS_HistoryQosPolicy_equals(const DDS_HistoryQosPolicy *left, const DDS_HistoryQosPolicy *right);
DDS_C_API void DDS_HistoryQosPolicy_save(const DDS_HistoryQosPolicy *self, const DDS_HistoryQosPolicy *base,
                                         OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_ResourceLimitsQosPolicy_equals(const DDS_ResourceLimitsQosPolicy *left,
                                                         const DDS_ResourceLimitsQosPolicy *right);
DDS_C_API void DDS_ResourceLimitsQosPolicy_save(const DDS_ResourceLimitsQosPolicy *self,
                                                const DDS_ResourceLimitsQosPolicy *base, OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_DurabilityServiceQosPolicy_equals(const DDS_DurabilityServiceQosPolicy *left,
                                                            const DDS_DurabilityServiceQosPolicy *right);
DDS_C_API void DDS_DurabilityServiceQosPolicy_save(const DDS_DurabilityServiceQosPolicy *self,
                                                   const DDS_DurabilityServiceQosPolicy *base,
                                                   OVXXMLSaveContext *context);

/* The one policy without strings here that has a declared copy function. It holds only a flag and
   durations, so no ownership passes between source and destination. */
DDS_C_API DDS_WriterDataLifecycleQosPolicy *DDS_WriterDataLifecycleQosPolicy_copy(
    DDS_WriterDataLifecycleQosPolicy *dst, const DDS_WriterDataLifecycleQosPolicy *src);
DDS_C_API DDS_Boolean DDS_WriterDataLifecycleQosPolicy_equals(const DDS_WriterDataLifecycleQosPolicy *left,
                                                              const DDS_WriterDataLifecycleQosPolicy *right);
/* The element name comes first and is chosen by the caller, unlike the save of the reader's
   counterpart below, which takes no tag. */
DDS_C_API void DDS_WriterDataLifecycleQosPolicy_save(const char *tag, const DDS_WriterDataLifecycleQosPolicy *self,
                                                     const DDS_WriterDataLifecycleQosPolicy *base,
                                                     OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_equals(const DDS_ReaderDataLifecycleQosPolicy *left,
                                                              const DDS_ReaderDataLifecycleQosPolicy *right);
DDS_C_API void DDS_ReaderDataLifecycleQosPolicy_save(const DDS_ReaderDataLifecycleQosPolicy *self,
                                                     const DDS_ReaderDataLifecycleQosPolicy *base,
                                                     OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_EntityFactoryQosPolicy_equals(const DDS_EntityFactoryQosPolicy *left,
                                                        const DDS_EntityFactoryQosPolicy *right);
DDS_C_API void DDS_EntityFactoryQosPolicy_save(const DDS_EntityFactoryQosPolicy *self,
                                               const DDS_EntityFactoryQosPolicy *base, OVXXMLSaveContext *context);

/* The linkage block closes before the includes that follow, so those headers must open their own.
   They come last because by then every type above is complete and can be embedded by value; moving
   them to the top would take that away. */
DDS_C_END_DECLS

#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_monitoring.h"

#endif
