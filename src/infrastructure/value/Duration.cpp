// Duration values: order, the positive test, conversions to NTP time and
// their XML form. Infinity has one test, shared with every caller.
#include "src/infrastructure/value/Duration.h"

#include <cstdint>

#include "core/clock/NtpTime.h"
#include "src/infrastructure/value/ValueXmlWriter.h"

// Orders durations, tests them for being positive, converts them to and from the core's NTP time
// and writes them as XML. Ordering, the positive test and the conversion to NTP share one infinite
// test, so either infinite field makes the whole value infinite, while saving looks at the raw
// fields. No state is kept between calls. Callers pass valid pointers, except that the NTP time to
// convert from and the base of a save may be null.
static_assert(sizeof(DDS_Duration_t) == 8 && offsetof(DDS_Duration_t, nanosec) == 4, "DDS_Duration_t layout");

extern "C" {

const DDS_Duration_t DDS_DURATION_INFINITE = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
const DDS_Long DDS_DURATION_INFINITE_SEC = DDS_DURATION_INFINITE_SEC_VALUE;
const DDS_UnsignedLong DDS_DURATION_INFINITE_NSEC = DDS_DURATION_INFINITE_NSEC_VALUE;
const DDS_Duration_t DDS_DURATION_ZERO = {0, 0};
const DDS_Long DDS_DURATION_ZERO_SEC = 0;
const DDS_UnsignedLong DDS_DURATION_ZERO_NSEC = 0;
// Survives a trip through NTP time: it becomes -1 s with a zero fraction, which
// DDS_Duration_from_ntp_time turns back into {-1, 0}.
const DDS_Duration_t DDS_DURATION_AUTO = {-1, 0};
const DDS_Long DDS_DURATION_AUTO_SEC = -1;
const DDS_UnsignedLong DDS_DURATION_AUTO_NSEC = 0;

DDS_C_API void DDS_Duration_to_ntp_time(const DDS_Duration_t *self, OVXNtpTime *ntp) {
    // Tested before the arithmetic, which would turn an infinite value into an ordinary finite
    // time.
    if (DDS_Duration_is_infiniteI(self)) {
        *ntp = OVX_NTP_TIME_INFINITE;
        return;
    }
    // Nanoseconds of a second or more are carried into the seconds, so {1, 2500000000} gives 3 s
    // and the fraction of 500000000 ns. The sum is made in 64 bits, where the carry cannot
    // overflow.
    ntp->sec = static_cast<DDS_LongLong>(self->sec) + self->nanosec / OVX_NTP_TIME_NSEC_PER_SEC;
    ntp->frac = OVXNtpTime_fractionFromNanosec(self->nanosec % OVX_NTP_TIME_NSEC_PER_SEC);
}

DDS_C_API void DDS_Duration_from_ntp_time(DDS_Duration_t *self, const OVXNtpTime *ntp) {
    if (ntp == nullptr || ntp->sec > static_cast<DDS_LongLong>(DDS_DURATION_INFINITE_SEC_VALUE)) {
        *self = DDS_DURATION_INFINITE;
        return;
    }
    // Here the fraction is stored as it stands, not converted to nanoseconds.
    if (ntp->sec == -1 && (ntp->frac == 0 || ntp->frac == OVX_NTP_TIME_FRAC_MAX)) {
        self->sec = -1;
        self->nanosec = ntp->frac;
        return;
    }
    // Exact for every value from -2^31 to 0x7fffffff; lower values keep
    // their low 32 bits.
    self->sec = static_cast<DDS_Long>(static_cast<std::uint32_t>(ntp->sec));
    self->nanosec = OVXNtpTime_nanosecFromFraction(ntp->frac);
    // When the fraction converts to a full second it is carried, so 4 s becomes {5, 0}. At
    // 0x7fffffff the increment is left out, since it would overflow, and the value stays infinite.
    if (self->nanosec == OVX_NTP_TIME_NSEC_PER_SEC) {
        self->nanosec = 0;
        if (self->sec != DDS_DURATION_INFINITE_SEC_VALUE) {
            ++self->sec;
        }
    }
}

// All infinite values are equal and lie above every finite one. Finite values are not normalized
// first, so {1, 0} ranks above {0, 1000000000}.
DDS_C_API int DDS_Duration_compare(const DDS_Duration_t *left, const DDS_Duration_t *right) {
    const bool leftInfinite = DDS_Duration_is_infiniteI(left);
    const bool rightInfinite = DDS_Duration_is_infiniteI(right);
    if (leftInfinite || rightInfinite) {
        return leftInfinite == rightInfinite ? 0 : (leftInfinite ? 1 : -1);
    }
    if (left->sec != right->sec) {
        return left->sec < right->sec ? -1 : 1;
    }
    if (left->nanosec != right->nanosec) {
        return left->nanosec < right->nanosec ? -1 : 1;
    }
    return 0;
}

DDS_C_API DDS_Boolean DDS_Duration_isPositive(const DDS_Duration_t *self) {
    // The sign of the seconds decides before any carry: {-1, 2000000000} is not positive.
    return DDS_Duration_is_infiniteI(self) || self->sec > 0 || (self->sec == 0 && self->nanosec != 0);
}

DDS_C_API void DDS_Duration_save(const char *name, const DDS_Duration_t *self, const DDS_Duration_t *base,
                                 DDS_Boolean comment_out, OVXXMLSaveContext *context) {
    if (context->error) {
        return;
    }
    // Field by field, not the infinite test: {0x7fffffff, 0} differs from
    // the infinite constant in what it writes.
    if (base != nullptr && base->sec == self->sec && base->nanosec == self->nanosec) {
        return;
    }
    // Opened only after the comparison with the base, so an unchanged value leaves no empty
    // comment behind.
    if (comment_out) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_value_elementI("sec", DDS_BOOLEAN_FALSE, context, [&] {
        if (self->sec == DDS_DURATION_INFINITE_SEC_VALUE) {
            OVXXMLSaveContext_freeform(context, "%s", "DURATION_INFINITE_SEC");
        } else {
            OVXXMLSaveContext_freeform(context, "%d", self->sec);
        }
    });
    DDS_XMLHelper_save_value_elementI("nanosec", DDS_BOOLEAN_FALSE, context, [&] {
        if (self->nanosec == DDS_DURATION_INFINITE_NSEC_VALUE) {
            OVXXMLSaveContext_freeform(context, "%s", "DURATION_INFINITE_NSEC");
        } else {
            OVXXMLSaveContext_freeform(context, "%u", static_cast<unsigned int>(self->nanosec));
        }
    });
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_BLOCK, context);
    if (comment_out) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}  // extern "C"
