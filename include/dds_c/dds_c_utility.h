/* Small operations for applications: writer-history plug-ins of a
 * participant, sleeping for a DDS duration and spinning the processor. */
#ifndef dds_c_utility_h
#define dds_c_utility_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_time.h"

DDS_C_BEGIN_DECLS

/* Installs the application's writer-history plug-in under name_in in the
 * participant; a data writer of the participant selects it through its
 * property "dds.data_writer.history.plugin_name". The plug-in stays the
 * application's and must outlive the participant. False (logged) for a NULL
 * argument or a name taken by another plug-in. */
DDS_C_API DDS_Boolean KLUV_WriterHistory_PluginSupport_register_plugin(DDS_DomainParticipant *participant_in,
                                                                       void *wh_plugin_in, const char *name_in);
/* The plug-in installed under name_in, or NULL. */
DDS_C_API void *KLUV_WriterHistory_PluginSupport_lookup_plugin(DDS_DomainParticipant *participant_in,
                                                               const char *name_in);

/* Sleeps the calling thread for duration (an infinite duration sleeps for
 * good; DDS_DURATION_AUTO and negative durations return at once). */
DDS_C_API void KLUV_Utility_sleep(const DDS_Duration_t *duration);
/* Busy-loops count rounds that the compiler cannot remove. */
DDS_C_API void KLUV_Utility_spin(DDS_UnsignedLongLong count);

/* Heap monitoring: while it runs, the library's heap records every block
 * it hands out under the tag it was allocated with, and a snapshot writes
 * the live blocks per tag (count and bytes) to a text file. */
#define KLUV_UTILITY_HEAP_SNAPSHOT_OUTPUT_FORMAT_BY_TAG 0u
#define KLUV_UTILITY_HEAP_SNAPSHOT_OUTPUT_FORMAT_BY_TAG_AND_KIND 1u
typedef struct KLUV_Utility_HeapMonitoringParams_t {
    /* One of the KLUV_UTILITY_HEAP_SNAPSHOT_OUTPUT_FORMAT_ values. */
    DDS_UnsignedLong snapshot_output_format;
    /* Snapshots leave out blocks smaller than this (0: none left out). */
    DDS_UnsignedLong snapshot_minimum_block_size;
} KLUV_Utility_HeapMonitoringParams_t;

/* False when monitoring already runs (or, with parameters, for NULL or an
 * unknown output format). */
DDS_C_API DDS_Boolean KLUV_Utility_enable_heap_monitoring(void);
DDS_C_API DDS_Boolean KLUV_Utility_enable_heap_monitoring_w_params(const KLUV_Utility_HeapMonitoringParams_t *params);
/* Stops monitoring and forgets what was recorded. */
DDS_C_API void KLUV_Utility_disable_heap_monitoring(void);
/* Paused, new blocks are not recorded; false when not running (or already
 * in that state). */
DDS_C_API DDS_Boolean KLUV_Utility_pause_heap_monitoring(void);
DDS_C_API DDS_Boolean KLUV_Utility_resume_heap_monitoring(void);
/* Writes the snapshot to filename, headed by the product version; with
 * print_details every live block too. False (logged) for a NULL name,
 * monitoring not running or a file that cannot be written. */
DDS_C_API DDS_Boolean KLUV_Utility_take_heap_snapshot(const char *filename, DDS_Boolean print_details);

/* Network capture: what a participant's transports send and receive,
 * written to a pcap file. Capture is switched on for the process first
 * (false when it already is on); only participants created afterwards can
 * capture. Each per-participant operation is false (logged) when the
 * participant cannot capture or the file cannot be written. */
DDS_C_API DDS_Boolean KLUV_Utility_enable_network_capture(void);
DDS_C_API DDS_Boolean KLUV_Utility_disable_network_capture(void);
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_for_participant(DDS_DomainParticipant *participant,
                                                                         const char *filename);
DDS_C_API DDS_Boolean KLUV_Utility_stop_network_capture_for_participant(DDS_DomainParticipant *participant);
DDS_C_API DDS_Boolean KLUV_Utility_pause_network_capture_for_participant(DDS_DomainParticipant *participant);
DDS_C_API DDS_Boolean KLUV_Utility_resume_network_capture_for_participant(DDS_DomainParticipant *participant);

/* How a capture runs. traffic_mask keeps outbound (bit 0) and inbound
 * (bit 1) datagrams. Every transport's traffic is written: transports
 * (joined with ",", at most 126 characters), content_mask, content_flag,
 * queue_size and the thread settings (mask, priority and stack size;
 * cpu_list and cpu_rotation are not supported) are kept as given. */
typedef struct KLUV_Utility_NetworkCaptureParams_t {
    DDS_StringSeq transports;
    DDS_UnsignedLong content_mask;
    DDS_UnsignedLong traffic_mask;
    DDS_Boolean content_flag;
    DDS_ThreadSettings_t thread_settings;
    DDS_Long queue_size;
} KLUV_Utility_NetworkCaptureParams_t;

/* No transports, masks 0 and 3, no content flag, default thread settings
 * with the STDIO kind, a queue of 2097152 bytes. */
extern DDS_C_API const KLUV_Utility_NetworkCaptureParams_t KLUV_UTILITY_NETWORK_CAPTURE_PARAMETERS_DEFAULT;

DDS_C_API void KLUV_Utility_NetworkCaptureParams_t_initialize(KLUV_Utility_NetworkCaptureParams_t *params);
/* Deep copy; NULL when dst is NULL or a sequence cannot be copied. */
DDS_C_API KLUV_Utility_NetworkCaptureParams_t *KLUV_Utility_NetworkCaptureParams_t_copy(
    KLUV_Utility_NetworkCaptureParams_t *dst, const KLUV_Utility_NetworkCaptureParams_t *src);
DDS_C_API void KLUV_Utility_NetworkCaptureParams_t_finalize(KLUV_Utility_NetworkCaptureParams_t *params);

/* The parameters a start without parameters uses; capture must be
 * enabled. */
DDS_C_API DDS_Boolean
KLUV_Utility_set_default_network_capture_params(const KLUV_Utility_NetworkCaptureParams_t *params);
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_w_params_for_participant(
    DDS_DomainParticipant *participant, const char *filename, const KLUV_Utility_NetworkCaptureParams_t *params);

/* Capture of every participant of the process: each writes to filename
 * followed by "_GUID-" and the decimal instance id of its GUID, and
 * participants enabled while it runs start capturing at once. A start
 * while it runs changes nothing; the parameters become the defaults. A
 * participant that fails is logged and skipped, and makes the result
 * false. */
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture(const char *filename);
DDS_C_API DDS_Boolean KLUV_Utility_start_network_capture_w_params(const char *filename,
                                                                  const KLUV_Utility_NetworkCaptureParams_t *params);
/* True and nothing done when the capture of every participant was not
 * started. */
DDS_C_API DDS_Boolean KLUV_Utility_stop_network_capture(void);
DDS_C_API DDS_Boolean KLUV_Utility_pause_network_capture(void);
DDS_C_API DDS_Boolean KLUV_Utility_resume_network_capture(void);

DDS_C_END_DECLS

#endif
