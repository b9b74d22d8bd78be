// The secure submessage operations exported for the plug-in library: each
// hands its arguments to the core's operation of the same role.
#include <cstddef>
#include <type_traits>

#include "core/rtps/TrustSubmessage.h"
#include "dds_c/dds_c_security.h"

namespace {

// The public records are the core's, under their C names.
static_assert(sizeof(DDS_TrustSubmessageStream) == sizeof(MIGRtpsTrustStream) &&
              offsetof(DDS_TrustSubmessageStream, length) == offsetof(MIGRtpsTrustStream, length) &&
              offsetof(DDS_TrustSubmessageStream, position) == offsetof(MIGRtpsTrustStream, position));
// These checks are what make the casts in core() usable: the plug-in's record is read in place
// through the core's type, so size and member offsets must agree. A change to either record has to
// be made in both, or the build stops here. Members not named are held only by the total size.
static_assert(sizeof(DDS_TrustSubmessage) == sizeof(MIGRtpsTrustSubmessage) &&
              offsetof(DDS_TrustSubmessage, octets_to_next_header) ==
                  offsetof(MIGRtpsTrustSubmessage, octetsToNextHeader) &&
              offsetof(DDS_TrustSubmessage, body) == offsetof(MIGRtpsTrustSubmessage, body) &&
              offsetof(DDS_TrustSubmessage, length) == offsetof(MIGRtpsTrustSubmessage, length));

// No copy is made: what the core writes through the result lands in the caller's own record. A
// null pointer stays null and is not checked here.
MIGRtpsTrustStream *core(DDS_TrustSubmessageStream *stream) { return reinterpret_cast<MIGRtpsTrustStream *>(stream); }
// Carries constness over: a const DDS_TrustSubmessage, as the serializers pass, yields a const
// core pointer, and a plain one yields a writable pointer. The stream overload wins only for a
// non-const stream; any other pointer type, a const stream included, would land here and be taken
// for a submessage.
template <typename Submessage>
auto core(Submessage *s) {
    using Core = std::conditional_t<std::is_const_v<Submessage>, const MIGRtpsTrustSubmessage, MIGRtpsTrustSubmessage>;
    // reinterpret_cast cannot drop const, so without the conditional type above the serializers'
    // calls would not compile.
    return reinterpret_cast<Core *>(s);
}

DDS_Boolean boolean(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

}  // namespace

extern "C" {

// C linkage leaves parameter types out of the exported symbol, so a plug-in library built for
// another signature could still link. Keep name and parameters in step with it.
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_validate_infosrc(DDS_TrustSubmessageStream *stream,
                                                                         const DDS_Octet *rtps_header,
                                                                         DDS_UnsignedLong rtps_header_length) {
    // The length goes on unchecked, so the caller must pass the size of the buffer behind
    // rtps_header.
    return boolean(MIGRtpsTrustSubmessage_validateInfoSrc(core(stream), rtps_header, rtps_header_length));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(
    DDS_TrustSubmessageStream *stream, const DDS_Octet *rtps_header, DDS_UnsignedLong rtps_header_length) {
    // Unlike the body, prefix and postfix serializers, this result goes to boolean() directly,
    // with no comparison to 0.
    return boolean(
        MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(core(stream), rtps_header, rtps_header_length));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(DDS_TrustSubmessageStream *stream,
                                                                                  DDS_TrustSubmessage *submessage) {
    // The submessage is non-const because the core gets it as a writable record. Nothing is kept
    // here between calls; any progress lives in the caller's stream and submessage.
    return boolean(MIGRtpsTrustSubmessage_deserializeSubMsgHeader(core(stream), core(submessage)));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_skip_to_submsg(DDS_TrustSubmessageStream *stream,
                                                                       DDS_Octet submessage_id) {
    // The id goes by value and no submessage record is passed, so the caller learns the outcome
    // only from the result and its stream.
    return boolean(MIGRtpsTrustSubmessage_skipToSubmessage(core(stream), submessage_id));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_body(DDS_TrustSubmessageStream *stream,
                                                                         DDS_TrustSubmessage *submessage) {
    return boolean(MIGRtpsTrustSubmessage_deserializeBody(core(stream), core(submessage)));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                  DDS_TrustSubmessage *submessage) {
    return boolean(MIGRtpsTrustSubmessage_deserializePrefix(core(stream), core(submessage)));
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                   DDS_TrustSubmessage *submessage) {
    return boolean(MIGRtpsTrustSubmessage_deserializePostfix(core(stream), core(submessage)));
}

// The serializers answer the octets written; the plug-in gets a boolean.
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_body_submsg(DDS_TrustSubmessageStream *stream,
                                                                              const DDS_TrustSubmessage *submessage) {
    // A result of 20 octets becomes DDS_BOOLEAN_TRUE and 0 becomes DDS_BOOLEAN_FALSE; the count
    // itself does not reach the plug-in.
    return boolean(MIGRtpsTrustSubmessage_serializeBody(core(stream), core(submessage)) != 0);
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                const DDS_TrustSubmessage *submessage) {
    return boolean(MIGRtpsTrustSubmessage_serializePrefix(core(stream), core(submessage)) != 0);
}

DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(
    DDS_TrustSubmessageStream *stream, const DDS_TrustSubmessage *submessage) {
    // The same reduction as for body and prefix: only zero or non-zero survives.
    return boolean(MIGRtpsTrustSubmessage_serializePostfix(core(stream), core(submessage)) != 0);
}

}  // extern "C"
