// The core's view of type codes: getters that read both the native record
// and the serialized form, annotation blocks, structural equality, the
// serialized form itself and the visit chain of recursive walks.
//
// Serialized form: a block of nodes. Each node starts with a marker word that
// never masks to a real kind and leaves the flag bits 0x8000, 0x10000 and
// 0x20000 clear, followed by an order byte and a state byte (the 6-byte
// prefix); then a fixed header, the node's strings and arrays, and its nested
// type codes as nodes of their own. Nested references are offsets from the
// referring node; a reference back to an enclosing node (a recursive type) is
// negative. A block is written in one byte order (wire state) and read once
// loaded (host order, annotation records pointing into the block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dds_c/dds_c_typecode.h"

constexpr DDS_UnsignedLong OVX_CDR_TYPECODE_STREAM_MARKER = 0xCDC00000u;

// A kind (or any 32-bit kind word) as the enumeration. The enumeration takes
// every signed 32-bit value, so the bits go through DDS_Long: a word above
// 0x7FFFFFFF is a value of the type only as its negative counterpart.
inline DDS_TCKind OVXCdrTCKind_fromWord(DDS_UnsignedLong kind) {
    return static_cast<DDS_TCKind>(static_cast<DDS_Long>(kind));
}

// Form and stream.
bool OVXCdrTypeCode_hasCdrRepresentation(const DDS_TypeCode *tc);
// -1 for a native type code, the length of the stream otherwise.
long OVXCdrTypeCode_get_stream_length(const DDS_TypeCode *tc);
bool OVXCdrTypeCode_is_indexed(const DDS_TypeCode *tc, DDS_Boolean *indexed);
// Bytes of the body of the serialized form (without the 6-byte prefix) when
// the body starts at the given alignment; 0 when the type code cannot be
// serialized.
DDS_UnsignedLong OVXCdrTypeCode_get_serialized_size(DDS_UnsignedLong currentAlignment, const DDS_TypeCode *tc);
// Writes the serialized form of tc (either form) into buffer, at most size
// bytes, in wire state and host order; *length receives the bytes written.
bool OVXCdrTypeCode_serialize(const DDS_TypeCode *tc, void *buffer, DDS_UnsignedLong size, DDS_UnsignedLong *length);
// The same in the byte order asked for.
bool OVXCdrTypeCode_serialize_w_order(const DDS_TypeCode *tc, void *buffer, DDS_UnsignedLong size,
                                      DDS_UnsignedLong *length, bool littleEndian);
// Checks that buffer (8-aligned) holds a well-formed serialized type code of
// exactly length bytes, every reference inside it, and loads it in place:
// host byte order, annotation records the accessors return, their strings
// pointing into the block. A loaded block is only checked. Only a loaded
// block is a type code; it is bound to its address (move it with
// copy_stream).
bool OVXCdrTypeCode_initialize_stream(void *buffer, DDS_UnsignedLong length);
// Copies a serialized type code into dst (8-aligned, of capacity size
// bytes); the copy is loaded and points into its own bytes.
bool OVXCdrTypeCode_copy_stream(void *dst, DDS_UnsignedLong size, const DDS_TypeCode *src);
// A new heap block (array kind) of length bytes for a serialized type code.
DDS_TypeCode *OVXCdrTypeCode_create_stream(DDS_UnsignedLong length);
void OVXCdrTypeCode_delete_stream(DDS_TypeCode *stream);

// Getters for either form. Each answers false (or NULL) when the field
// cannot be read.
bool OVXCdrTypeCode_get_kindFunc(const DDS_TypeCode *tc, DDS_TCKind *kind);
bool OVXCdrTypeCode_get_member_countFunc(const DDS_TypeCode *tc, DDS_UnsignedLong *count);
const char *OVXCdrTypeCode_get_member_nameFunc(const DDS_TypeCode *tc, DDS_UnsignedLong index);
DDS_TypeCode *OVXCdrTypeCode_get_member_typeFunc(const DDS_TypeCode *tc, DDS_UnsignedLong index);
const char *OVXCdrTypeCode_get_name(const DDS_TypeCode *tc);
bool OVXCdrTypeCode_get_length(const DDS_TypeCode *tc, DDS_UnsignedLong *length);
DDS_TypeCode *OVXCdrTypeCode_get_content_type(const DDS_TypeCode *tc);
DDS_TypeCode *OVXCdrTypeCode_get_discriminator_type(const DDS_TypeCode *tc);
bool OVXCdrTypeCode_get_default_index(const DDS_TypeCode *tc, DDS_Long *index);
// A type code of kind 0 (the core's own null record) when there is no base.
DDS_TypeCode *OVXCdrTypeCode_get_concrete_base_type(const DDS_TypeCode *tc);
bool OVXCdrTypeCode_get_array_dimension_count(const DDS_TypeCode *tc, DDS_UnsignedLong *count);
bool OVXCdrTypeCode_get_array_dimension(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *dimension);
bool OVXCdrTypeCode_is_alias_pointer(const DDS_TypeCode *tc, DDS_Boolean *isPointer);
bool OVXCdrTypeCode_get_type_modifier(const DDS_TypeCode *tc, DDS_Short *modifier);
// Whether the type was declared nested, and with hashed member ids.
bool OVXCdrTypeCode_get_type_flags(const DDS_TypeCode *tc, DDS_Boolean *nested, DDS_Boolean *hashAutoid);
bool OVXCdrTypeCode_is_keyed(const DDS_TypeCode *tc, DDS_Boolean *keyed);
// 0 final, 1 extensible, 2 mutable; primitives, strings and the other
// kinds without extensibility answer final.
bool OVXCdrTypeCode_get_extensibility_kind(const DDS_TypeCode *tc, DDS_ExtensibilityKind *kind);
// The identifier a sample of tc goes out with when id names the encoding
// version and byte order: XCDR1 frames a mutable type as a parameter list;
// XCDR2 gives an appendable type a DHEADER (D_CDR2) and a mutable one
// DHEADER and EMHEADERs (PL_CDR2). A reader keys its decoding on these, so
// the header must say what the body holds. Unknown ids stay as they are.
std::uint16_t OVXCdrTypeCode_wireEncapsulation(const DDS_TypeCode *tc, std::uint16_t id);
DDS_UnsignedLong OVXCdrTypeCode_get_raw_kind_word(const DDS_TypeCode *tc);

bool OVXCdrTypeCode_get_representation_id(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *id);
bool OVXCdrTypeCode_get_member_ordinal(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Long *ordinal);
bool OVXCdrTypeCode_get_member_label_count(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *count);
bool OVXCdrTypeCode_get_member_label(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex,
                                     DDS_Long *label);
// A union's default case may be recorded under this label, which then
// stands for no value of the discriminator (on that case only).
constexpr DDS_Long OVX_CDR_TYPECODE_DEFAULT_CASE_LABEL = 1073741825;
bool OVXCdrTypeCode_is_member_key(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *key);
bool OVXCdrTypeCode_is_member_required(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *required);
bool OVXCdrTypeCode_get_member_flags(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Octet *flags);
bool OVXCdrTypeCode_get_member_visibility(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Short *visibility);
bool OVXCdrTypeCode_is_member_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *isPointer);
bool OVXCdrTypeCode_is_member_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *bitfield);
bool OVXCdrTypeCode_get_member_bitfield_bits(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Short *bits);
// The member record; native type codes only.
DDS_TypeCode_Member *OVXCdrTypeCode_get_member(const DDS_TypeCode *tc, DDS_UnsignedLong index);
bool OVXCdrTypeCode_find_member_by_label(const DDS_TypeCode *tc, DDS_Long *index, DDS_Long label);

// Annotation blocks (NULL when there is none, or the index is out of range).
OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_annotations(const DDS_TypeCode *tc);
OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_memberAnnotations(const DDS_TypeCode *tc, DDS_UnsignedLong index);
void OVXXCdrTypeCodeAnnotations_initialize(OVXXCdrTypeCodeAnnotations *self);
void OVXXCdrTypeCodeAnnotations_finalize(OVXXCdrTypeCodeAnnotations *self);
// Deep copy (strings duplicated); the destination must be finalized or
// initialized. False when memory is short (the destination is then
// initialized).
bool OVXXCdrTypeCodeAnnotations_copy(OVXXCdrTypeCodeAnnotations *dst, const OVXXCdrTypeCodeAnnotations *src);
bool OVXCdrTypeCode_initializeAnnotations(DDS_TypeCode *tc);
bool OVXCdrTypeCodeMember_initializeAnnotations(DDS_TypeCode_Member *member);
bool OVXCdrTypeCode_copyAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src);
bool OVXCdrTypeCode_copyMemberAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src, DDS_UnsignedLong index,
                                          const DDS_TypeCode *memberType);

// Member records.
const char *OVXCdrTypeCodeMember_get_name(const DDS_TypeCode_Member *member);
DDS_TypeCode *OVXCdrTypeCodeMember_get_type(const DDS_TypeCode_Member *member);
bool OVXCdrTypeCodeMember_is_key(const DDS_TypeCode_Member *member, DDS_Boolean *value);
bool OVXCdrTypeCodeMember_is_required(const DDS_TypeCode_Member *member, DDS_Boolean *value);
bool OVXCdrTypeCodeMember_is_pointer(const DDS_TypeCode_Member *member, DDS_Boolean *value);
bool OVXCdrTypeCodeMember_is_bitfield(const DDS_TypeCode_Member *member, DDS_Boolean *value);
bool OVXXCdrTypeCodeMember_getId(const DDS_TypeCode_Member *member, DDS_UnsignedLong *id);
// Labels: one is held inline, two or more in an array (copied when asked).
bool OVXCdrTypeCodeMember_set_labels(DDS_TypeCode_Member *member, const DDS_Long *labels, DDS_UnsignedLong count,
                                     DDS_Boolean copy);

// Structural equality of two type codes in either form.
bool OVXCdrTypeCode_equal(const DDS_TypeCode *left, const DDS_TypeCode *right, DDS_Boolean *equal);

// Whether tc is on the chain from node up, as the type code handled there or
// as the copy made of it; the copy recorded there goes to *copy when asked.
bool OVXXCdrTypeCode_isResourceVisited(const DDS_TypeCode *tc, const OVXXCdrTypeCodeVisitNode *node,
                                       DDS_TypeCode **copy);

// The bound from which strings and sequences count as unbounded.
DDS_UnsignedLong OVXXCdrInterpreter_getUnboundedSize();

// Kind groupings.
bool OVXCdrTCKind_isPrimitive(DDS_UnsignedLong kind);
// The in-memory width of a value of a primitive kind; stringWidth for
// strings (what the caller keeps of one), 0 for every other kind.
std::size_t OVXCdrTCKind_nativeWidth(DDS_UnsignedLong kind, std::size_t stringWidth);
bool OVXCdrTCKind_isAggregation(DDS_UnsignedLong kind);  // struct, union, value
bool OVXCdrTCKind_hasMembers(DDS_UnsignedLong kind);     // and enum
bool OVXCdrTCKind_isNamed(DDS_UnsignedLong kind);        // and enum, alias
