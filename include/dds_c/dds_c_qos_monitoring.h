/* The monitoring policy of the participant factory: whether monitoring is
 * on, how its data is distributed and which telemetry is published. */
#ifndef dds_c_qos_monitoring_h
#define dds_c_qos_monitoring_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_qos_thread.h"

/* Declares the monitoring policy as a tree of structs nested by value, with
   DDS_MonitoringQosPolicy at the root. One branch says how the data is distributed, through an
   optional dedicated participant and separate event, periodic and logging settings; the other says
   which metrics and log levels are published. Strings and sequences sit at several depths, so most
   types come with their own initialize, finalize, copy and equals functions. An object is
   initialized before its first use and finalized once at the end. */
DDS_C_BEGIN_DECLS

typedef struct DDS_MonitoringDedicatedParticipantSettings {
    DDS_Boolean enable;
    DDS_Long domain_id;
    /* Plain struct assignment would duplicate just the pointer and the sequence header, leaving
       two objects that refer to the same memory when both are finalized. The _copy function is the
       way to duplicate this type and the others that hold strings. */
    char *participant_qos_profile_name;
    DDS_StringSeq collector_initial_peers;
} DDS_MonitoringDedicatedParticipantSettings;

typedef struct DDS_MonitoringEventDistributionSettings {
    DDS_UnsignedLong concurrency_level;
    char *datawriter_qos_profile_name;
    DDS_ThreadSettings_t thread;
    DDS_Duration_t publication_period;
} DDS_MonitoringEventDistributionSettings;

typedef struct DDS_MonitoringPeriodicDistributionSettings {
    /* Periodic data has a polling period and no concurrency_level, which the event and logging
       settings both have. */
    char *datawriter_qos_profile_name;
    DDS_ThreadSettings_t thread;
    DDS_Duration_t polling_period;
} DDS_MonitoringPeriodicDistributionSettings;

typedef struct DDS_MonitoringLoggingDistributionSettings {
    DDS_UnsignedLong concurrency_level;
    DDS_UnsignedLong max_historical_logs;
    char *datawriter_qos_profile_name;
    DDS_ThreadSettings_t thread;
    DDS_Duration_t publication_period;
} DDS_MonitoringLoggingDistributionSettings;

typedef struct DDS_MonitoringDistributionSettings {
    DDS_MonitoringDedicatedParticipantSettings dedicated_participant;
    /* One publisher profile stands beside three data writer profiles, one in each of the settings
       below. */
    char *publisher_qos_profile_name;
    DDS_MonitoringEventDistributionSettings event_settings;
    DDS_MonitoringPeriodicDistributionSettings periodic_settings;
    DDS_MonitoringLoggingDistributionSettings logging_settings;
} DDS_MonitoringDistributionSettings;

/* Levels: 0 SILENT, 1 EMERGENCY, 3 ALERT, 7 CRITICAL, 15 ERROR, 31 WARNING,
 * 63 NOTICE, 127 INFORMATIONAL, 255 DEBUG. */
typedef struct DDS_MonitoringLoggingForwardingSettings {
    /* Each level keeps the bits of the lower ones and adds one: WARNING is 31, which is ERROR's 15
       plus 16. A larger level therefore includes the smaller ones, and numbers in between, such as
       20, are not levels. */
    DDS_Long middleware_forwarding_level;
    DDS_Long security_event_forwarding_level;
    DDS_Long service_forwarding_level;
    DDS_Long user_forwarding_level;
} DDS_MonitoringLoggingForwardingSettings;

typedef struct DDS_MonitoringMetricSelection {
    char *resource_selection;
    DDS_StringSeq enabled_metrics_selection;
    DDS_StringSeq disabled_metrics_selection;
} DDS_MonitoringMetricSelection;

/* Has to follow the element type and precede DDS_MonitoringTelemetryData, which embeds the
   sequence by value and so needs its complete type. */
DDS_SEQUENCE_DECLARE(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_MonitoringMetricSelectionSeq, DDS_C_API)

typedef struct DDS_MonitoringTelemetryData {
    DDS_MonitoringMetricSelectionSeq metrics;
    DDS_MonitoringLoggingForwardingSettings logs;
} DDS_MonitoringTelemetryData;

typedef struct DDS_MonitoringQosPolicy {
    DDS_Boolean enable;
    char *application_name;
    DDS_MonitoringDistributionSettings distribution_settings;
    DDS_MonitoringTelemetryData telemetry_data;
} DDS_MonitoringQosPolicy;

/* The family of each member type: copy returns self or NULL (the metric
 * selection's a Boolean); equals takes two NULLs as equal. */
#define DDS_MONITORING_MEMBER_FAMILY(TYPE, COPY_RESULT)              \
    DDS_C_API void TYPE##_initialize(TYPE *self);                    \
    DDS_C_API void TYPE##_finalize(TYPE *self);                      \
    DDS_C_API COPY_RESULT TYPE##_copy(TYPE *self, const TYPE *from); \
    DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right);

/* Each line expands to four prototypes that already end in semicolons, so none follows here.
   DDS_MonitoringLoggingForwardingSettings is left out: it holds four integers and no memory to
   manage, and gets just an equals function below. */
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringQosPolicy, DDS_MonitoringQosPolicy *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringDistributionSettings, DDS_MonitoringDistributionSettings *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringDedicatedParticipantSettings, DDS_MonitoringDedicatedParticipantSettings *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringEventDistributionSettings, DDS_MonitoringEventDistributionSettings *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringPeriodicDistributionSettings, DDS_MonitoringPeriodicDistributionSettings *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringLoggingDistributionSettings, DDS_MonitoringLoggingDistributionSettings *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringTelemetryData, DDS_MonitoringTelemetryData *)
DDS_MONITORING_MEMBER_FAMILY(DDS_MonitoringMetricSelection, DDS_Boolean)

DDS_C_API DDS_Boolean DDS_MonitoringLoggingForwardingSettings_equals(
    const DDS_MonitoringLoggingForwardingSettings *left, const DDS_MonitoringLoggingForwardingSettings *right);
/* Receives the distribution branch alone, so its result says nothing about the metric selections
   or forwarding levels in telemetry_data. */
DDS_C_API DDS_Boolean DDS_MonitoringDistributionSettings_is_consistent(const DDS_MonitoringDistributionSettings *self);
/* include_hidden_fields reaches the three thread elements. */
DDS_C_API void DDS_MonitoringQosPolicy_save(const DDS_MonitoringQosPolicy *self, const DDS_MonitoringQosPolicy *base,
                                            DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
