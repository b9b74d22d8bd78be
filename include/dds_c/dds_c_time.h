/* Points in time and spans of time, their exact conversions to and from the
 * core's NTP time (whole seconds and a fraction in units of 2^-32 s), their
 * comparisons, and the XML form of a duration. */
#ifndef dds_c_time_h
#define dds_c_time_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_xml_helper.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_Time_t {
    DDS_LongLong sec;
    DDS_UnsignedLong nanosec; /* 0 to 999999999 in a valid time */
} DDS_Time_t;

typedef struct DDS_Duration_t {
    DDS_Long sec;
    DDS_UnsignedLong nanosec; /* 0 to 999999999 in a finite duration */
} DDS_Duration_t;

/* The core's NTP time. Special values: infinite {0xffffffff, 0xffffffff},
 * invalid {-1, 0xffffffff}, auto {-1, 0}. */
typedef struct OVXNtpTime {
    DDS_LongLong sec;
    DDS_UnsignedLong frac;
} OVXNtpTime;

#define OVX_NTP_TIME_SEC_MAX ((DDS_LongLong)0xffffffffLL)
#define OVX_NTP_TIME_FRAC_MAX ((DDS_UnsignedLong)0xffffffffu)

/* The constants' values, for static initializers. */
#define DDS_TIME_INVALID_SEC_VALUE ((DDS_LongLong)-1)
#define DDS_TIME_INVALID_NSEC_VALUE ((DDS_UnsignedLong)0xffffffffu)
#define DDS_DURATION_INFINITE_SEC_VALUE ((DDS_Long)0x7fffffff)
#define DDS_DURATION_INFINITE_NSEC_VALUE ((DDS_UnsignedLong)0x7fffffffu)

/* Exported constants. */
extern DDS_C_API const DDS_Time_t DDS_TIME_INVALID;
extern DDS_C_API const DDS_LongLong DDS_TIME_INVALID_SEC;
extern DDS_C_API const DDS_UnsignedLong DDS_TIME_INVALID_NSEC;
extern DDS_C_API const DDS_Time_t DDS_TIME_MAX;
extern DDS_C_API const DDS_Time_t DDS_TIME_INFINITE;
extern DDS_C_API const DDS_Duration_t DDS_DURATION_INFINITE;
extern DDS_C_API const DDS_Long DDS_DURATION_INFINITE_SEC;
extern DDS_C_API const DDS_UnsignedLong DDS_DURATION_INFINITE_NSEC;
extern DDS_C_API const DDS_Duration_t DDS_DURATION_ZERO;
extern DDS_C_API const DDS_Long DDS_DURATION_ZERO_SEC;
extern DDS_C_API const DDS_UnsignedLong DDS_DURATION_ZERO_NSEC;
extern DDS_C_API const DDS_Duration_t DDS_DURATION_AUTO;
extern DDS_C_API const DDS_Long DDS_DURATION_AUTO_SEC;
extern DDS_C_API const DDS_UnsignedLong DDS_DURATION_AUTO_NSEC;

/* Conversions to and from the core's NTP time. A NULL source of the from
 * conversions reads as infinite. Nanoseconds of 10^9 or more are carried
 * into the seconds. */
DDS_C_API void DDS_Time_to_ntp_time(const DDS_Time_t *self, OVXNtpTime *ntp);
DDS_C_API void DDS_Time_from_ntp_time(DDS_Time_t *self, const OVXNtpTime *ntp);
DDS_C_API void DDS_Duration_to_ntp_time(const DDS_Duration_t *self, OVXNtpTime *ntp);
DDS_C_API void DDS_Duration_from_ntp_time(DDS_Duration_t *self, const OVXNtpTime *ntp);

/* Totals, saturating at 0x7fffffffffffffff. */
DDS_C_API DDS_LongLong DDS_Time_to_millisecs(const DDS_Time_t *self);
DDS_C_API DDS_LongLong DDS_Time_to_nanosecs(const DDS_Time_t *self);

/* -1, 0 or 1. Any two infinite durations are equal and greater than every
 * finite one. */
DDS_C_API int DDS_Time_compare(const DDS_Time_t *left, const DDS_Time_t *right);
DDS_C_API int DDS_Duration_compare(const DDS_Duration_t *left, const DDS_Duration_t *right);

/* TRUE for an infinite duration or one greater than zero. */
DDS_C_API DDS_Boolean DDS_Duration_isPositive(const DDS_Duration_t *self);

/* Writes the duration as an element named name holding "sec" and "nanosec";
 * nothing when base is given and equal field by field, or when the context
 * has failed. */
DDS_C_API void DDS_Duration_save(const char *name, const DDS_Duration_t *self, const DDS_Duration_t *base,
                                 DDS_Boolean comment_out, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
