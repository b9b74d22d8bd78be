// The builtin types' names and static type codes.
//
// Each type code is static data whose links to its member types (and the
// octet sequences' link to the octet type code) are stored on first use:
// the getters complete it once per process (std::call_once, so concurrent
// first users wait for the one that stores the links and then see them).
// Like every static record they are not copyable: clones share them, and
// deleting one leaves them alone.
#include <mutex>

#include "src/builtin/FixedTypeHashes.h"
#include "src/builtintypes/BuiltinTypesImpl.h"

namespace {

// The null links here are what storeLinks fills in later. The length stays unbounded in these
// shared records; a participant's own bounds go into the clones that the plug-in makes in
// cloneWithBounds. The initializers are positional, so a change to the field order of DDS_TypeCode
// has to be followed here.
#define BUILTIN_MEMBER_TC(KIND)                                                                               \
    {                                                                                                         \
        (KIND), 0, -1, nullptr, nullptr, DDS_TYPECODE_LENGTH_UNBOUNDED, 0, nullptr, 0, nullptr, 0,            \
            OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER, DDS_BOOLEAN_FALSE, nullptr, nullptr, DDS_BOOLEAN_FALSE, \
            DDS_BOOLEAN_FALSE                                                                                 \
    }

// Each member has a record of its own even where the kind is the same. The two sequence records
// are incomplete until storeLinks gives them their octet content type.
DDS_TypeCode g_stringValueTc = BUILTIN_MEMBER_TC(DDS_TK_STRING);
DDS_TypeCode g_keyedStringKeyTc = BUILTIN_MEMBER_TC(DDS_TK_STRING);
DDS_TypeCode g_keyedStringValueTc = BUILTIN_MEMBER_TC(DDS_TK_STRING);
DDS_TypeCode g_octetsValueTc = BUILTIN_MEMBER_TC(DDS_TK_SEQUENCE);
DDS_TypeCode g_keyedOctetsKeyTc = BUILTIN_MEMBER_TC(DDS_TK_STRING);
DDS_TypeCode g_keyedOctetsValueTc = BUILTIN_MEMBER_TC(DDS_TK_SEQUENCE);

// The type link starts as null and is stored by storeLinks. The cast fits a literal into a char *
// field, so the name must not be written through it.
#define BUILTIN_MEMBER(NAME, ID, FLAGS)                                                                          \
    {                                                                                                            \
        const_cast<char *>(NAME), (ID), DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, nullptr, 0, 0, 0, nullptr, \
            (FLAGS), DDS_PUBLIC_MEMBER, OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER                                 \
    }

DDS_TypeCode_Member g_stringMembers[] = {BUILTIN_MEMBER("value", 0, DDS_TYPECODE_MEMBER_REQUIRED)};
// The key has to stay at index 0: cloneWithBounds in the plug-in gives member 0 of a keyed type
// the key bound and the other member the value bound.
DDS_TypeCode_Member g_keyedStringMembers[] = {BUILTIN_MEMBER("key", 0, DDS_TYPECODE_MEMBER_KEY),
                                              BUILTIN_MEMBER("value", 1, DDS_TYPECODE_MEMBER_REQUIRED)};
DDS_TypeCode_Member g_octetsMembers[] = {BUILTIN_MEMBER("value", 0, DDS_TYPECODE_MEMBER_REQUIRED)};
DDS_TypeCode_Member g_keyedOctetsMembers[] = {BUILTIN_MEMBER("key", 0, DDS_TYPECODE_MEMBER_KEY),
                                              BUILTIN_MEMBER("value", 1, DDS_TYPECODE_MEMBER_REQUIRED)};

// Indexed by the PRES_BUILTIN_TYPE_ value, so those values have to stay within 0 to 3. With one
// flag per type, completing one type does not hold up the users of another.
std::once_flag g_complete[4];

// Takes no lock of its own and relies on running inside the call_once of complete. Keyed octets
// are the default case, so a further type would need a case of its own here and in typeCodeOf.
void storeLinks(int type) {
    switch (type) {
        case PRES_BUILTIN_TYPE_STRING:
            g_stringMembers[0].type = &g_stringValueTc;
            break;
        case PRES_BUILTIN_TYPE_OCTETS:
            g_octetsValueTc.content_type = &DDS_g_tc_octet;
            g_octetsMembers[0].type = &g_octetsValueTc;
            break;
        case PRES_BUILTIN_TYPE_KEYED_STRING:
            g_keyedStringMembers[0].type = &g_keyedStringKeyTc;
            g_keyedStringMembers[1].type = &g_keyedStringValueTc;
            break;
        default:
            g_keyedOctetsValueTc.content_type = &DDS_g_tc_octet;
            g_keyedOctetsMembers[0].type = &g_keyedOctetsKeyTc;
            g_keyedOctetsMembers[1].type = &g_keyedOctetsValueTc;
            break;
    }
}

// Gives the address without completing anything. The call_once body needs this form, as a public
// getter called there would enter the same flag again and not return.
DDS_TypeCode *typeCodeOf(int type) {
    switch (type) {
        case PRES_BUILTIN_TYPE_STRING:
            return &DDS_String_g_tc;
        case PRES_BUILTIN_TYPE_OCTETS:
            return &DDS_Octets_g_tc;
        case PRES_BUILTIN_TYPE_KEYED_STRING:
            return &DDS_KeyedString_g_tc;
        default:
            return &DDS_KeyedOctets_g_tc;
    }
}

// The type code of a builtin type, its links and hashes stored once.
DDS_TypeCode *complete(int type) {
    // If the body throws, the flag stays unset and the next caller runs it again; storing the same
    // links twice does no harm.
    std::call_once(g_complete[type], [type] {
        storeLinks(type);
        OVXCdrTypeObject_fixHashes(typeCodeOf(type), &DDS_BUILTIN_DATA_TYPE_HASHES[type]);
    });
    return typeCodeOf(type);
}

}  // namespace

// The member count is taken from the array, 2 for g_keyedStringMembers, so MEMBERS must name the
// array itself and not a pointer to it.
#define BUILTIN_STRUCT_TC(NAME, MEMBERS)                                                                    \
    {                                                                                                       \
        DDS_TK_STRUCT, 0, -1, const_cast<char *>(NAME), nullptr, 0, 0, nullptr,                             \
            sizeof(MEMBERS) / sizeof((MEMBERS)[0]), (MEMBERS), 0, OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER, \
            DDS_BOOLEAN_FALSE, nullptr, nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE                       \
    }

extern "C" {

const char *const DDS_StringTYPENAME = "DDS::String";
const char *const DDS_KeyedStringTYPENAME = "DDS::KeyedString";
const char *const DDS_OctetsTYPENAME = "DDS::Octets";
const char *const DDS_KeyedOctetsTYPENAME = "DDS::KeyedOctets";

// These records are complete once their getter has run; before that the member type links are
// still null, so code that needs the members should come through the getter.
DDS_C_API DDS_TypeCode DDS_String_g_tc = BUILTIN_STRUCT_TC("DDS::String", g_stringMembers);
DDS_C_API DDS_TypeCode DDS_KeyedString_g_tc = BUILTIN_STRUCT_TC("DDS::KeyedString", g_keyedStringMembers);
DDS_C_API DDS_TypeCode DDS_Octets_g_tc = BUILTIN_STRUCT_TC("DDS::Octets", g_octetsMembers);
DDS_C_API DDS_TypeCode DDS_KeyedOctets_g_tc = BUILTIN_STRUCT_TC("DDS::KeyedOctets", g_keyedOctetsMembers);

// Each call returns the address of the same static record, so callers share it and must not alter
// it.
DDS_C_API DDS_TypeCode *DDS_String_get_typecode(void) { return complete(PRES_BUILTIN_TYPE_STRING); }
DDS_C_API DDS_TypeCode *DDS_KeyedString_get_typecode(void) { return complete(PRES_BUILTIN_TYPE_KEYED_STRING); }
DDS_C_API DDS_TypeCode *DDS_Octets_get_typecode(void) { return complete(PRES_BUILTIN_TYPE_OCTETS); }
DDS_C_API DDS_TypeCode *DDS_KeyedOctets_get_typecode(void) { return complete(PRES_BUILTIN_TYPE_KEYED_OCTETS); }

}  // extern "C"
