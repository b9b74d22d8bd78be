/* Thread settings and the policies of the threads and tables a participant
 * keeps: event, receiver pool, database, and the factory's per-thread
 * limits. */
#ifndef dds_c_qos_thread_h
#define dds_c_qos_thread_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"

/* Declares the thread settings record and the policies built around it. The event, receiver pool
   and database policies each embed one DDS_ThreadSettings_t, whose CPU list owns a buffer, and so
   each needs the full family of initialize, finalize, copy, equals and save that one macro
   declares. A record starts with initialize on raw memory, may later be reset with get_default,
   and ends with finalize. The per-thread limits hold two numbers only and have just equality and
   save. */
DDS_C_BEGIN_DECLS

/* ---- Thread settings ------------------------------------------------------ */

typedef DDS_UnsignedLong DDS_ThreadSettingsKindMask;
/* Option bits to be combined with OR: real-time priority with enforcement is 0x08 | 0x10 = 0x18.
   The values skip 0x04, so a bit cannot be worked out from its place in this list. */
#define DDS_THREAD_SETTINGS_FLOATING_POINT 0x01u
#define DDS_THREAD_SETTINGS_STDIO 0x02u
#define DDS_THREAD_SETTINGS_REALTIME_PRIORITY 0x08u
#define DDS_THREAD_SETTINGS_PRIORITY_ENFORCE 0x10u
#define DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT 0u

/* A marker stored in the same field as real priorities. Test for it before doing arithmetic:
   adding 1 gives -9999998, which no longer reads as the default. */
#define DDS_THREAD_PRIORITY_DEFAULT (-9999999)
/* Test for this before converting to an unsigned size, where -1 would become a huge number. */
#define DDS_THREAD_STACK_SIZE_DEFAULT (-1)

typedef DDS_Long DDS_ThreadSettingsCpuRotationKind;
enum { DDS_THREAD_SETTINGS_CPU_NO_ROTATION = 0, DDS_THREAD_SETTINGS_CPU_RR_ROTATION = 1 };

typedef struct DDS_ThreadSettings_t {
    DDS_ThreadSettingsKindMask mask;
    DDS_Long priority;
    DDS_Long stack_size;
    DDS_LongSeq cpu_list;
    DDS_ThreadSettingsCpuRotationKind cpu_rotation;
    /* Takes part in DDS_ThreadSettings_is_equal, so two records may differ through this field
       alone. */
    DDS_Long num_uses; /* hidden */
} DDS_ThreadSettings_t;

/* Writes the defaults into raw memory. */
DDS_C_API void DDS_ThreadSettings_t_initialize(DDS_ThreadSettings_t *self);
/* Resets an initialized record to the defaults (its list buffer freed). */
DDS_C_API void DDS_ThreadSettings_get_default(DDS_ThreadSettings_t *self);
DDS_C_API void DDS_ThreadSettings_t_finalize(DDS_ThreadSettings_t *self);
DDS_C_API DDS_ThreadSettings_t *DDS_ThreadSettings_t_copy(DDS_ThreadSettings_t *self, const DDS_ThreadSettings_t *from);
/* Same options, priority, stack size, use counter and CPU set. */
DDS_C_API DDS_Boolean DDS_ThreadSettings_is_equal(const DDS_ThreadSettings_t *left, const DDS_ThreadSettings_t *right);
DDS_C_API void DDS_ThreadSettings_save(const char *tag_name, const DDS_ThreadSettings_t *self,
                                       const DDS_ThreadSettings_t *base, DDS_Boolean include_hidden_fields,
                                       OVXXMLSaveContext *context);

/* ---- Event, receiver pool, database -------------------------------------- */

typedef struct DDS_EventQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Long initial_count;
    DDS_Long max_count;
} DDS_EventQosPolicy;

typedef struct DDS_ReceiverPoolQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Long initial_receive_threads; /* hidden */
    DDS_Long max_receive_threads;     /* hidden */
    DDS_Long buffer_size;
    DDS_Long buffer_alignment;
    DDS_Boolean is_timestamp_enabled; /* hidden */
} DDS_ReceiverPoolQosPolicy;

typedef struct DDS_DatabaseQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Duration_t shutdown_timeout;
    DDS_Duration_t cleanup_period;
    DDS_Duration_t shutdown_cleanup_period;
    DDS_Long initial_records;
    DDS_Long max_skiplist_level;
    DDS_Long table_allocation_block_size; /* hidden */
    /* The maximum precedes the initial value here, the reverse of DDS_EventQosPolicy, so a
       positional initializer copied from there would swap them. */
    DDS_Long max_weak_references;
    DDS_Long initial_weak_references;
} DDS_DatabaseQosPolicy;

typedef struct DDS_SystemResourceLimitsQosPolicy {
    DDS_Long max_objects_per_thread;
    DDS_Long initial_objects_per_thread;
} DDS_SystemResourceLimitsQosPolicy;

/* Pastes TYPE onto each suffix, so the argument must be a plain typedef name. The last prototype
   brings its own semicolon, which is why the uses below have none. */
#define DDS_QOS_THREAD_POLICY_FAMILY(TYPE)                                                            \
    DDS_C_API void TYPE##_initialize(TYPE *self);                                                     \
    DDS_C_API void TYPE##_finalize(TYPE *self);                                                       \
    DDS_C_API TYPE *TYPE##_copy(TYPE *self, const TYPE *src);                                         \
    DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right);                         \
    DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, DDS_Boolean include_hidden_fields, \
                               OVXXMLSaveContext *context);

DDS_QOS_THREAD_POLICY_FAMILY(DDS_EventQosPolicy)
DDS_QOS_THREAD_POLICY_FAMILY(DDS_ReceiverPoolQosPolicy)
DDS_QOS_THREAD_POLICY_FAMILY(DDS_DatabaseQosPolicy)

DDS_C_API DDS_Boolean DDS_SystemResourceLimitsQosPolicy_equals(const DDS_SystemResourceLimitsQosPolicy *left,
                                                               const DDS_SystemResourceLimitsQosPolicy *right);
/* The third argument means as_comment here but include_hidden_fields in the macro family. Both are
   DDS_Boolean, so the compiler will not notice a mix-up. */
DDS_C_API void DDS_SystemResourceLimitsQosPolicy_save(const DDS_SystemResourceLimitsQosPolicy *self,
                                                      const DDS_SystemResourceLimitsQosPolicy *base,
                                                      DDS_Boolean as_comment, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
