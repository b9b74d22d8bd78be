// Small pieces the files of type definitions share: the factory and kind of
// the type codes they build, the stand-in for a type not found yet, and the
// attribute readers every type element uses the same way.
#pragma once

#include <string>

#include "src/xml/XmlInternal.h"

namespace ddsxmltype {

// A type name of the documents and the kind of type it stands for.
struct PrimitiveName {
    const char *name;
    DDS_TCKind kind;
};

inline DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

// The kind of a type code these files built or found themselves, which
// never raises the exception the call reports.
inline DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCode_kind(tc, &ex);
}

// Follows aliases to the type they name; a chain that long is a loop and
// stops where it is.
inline const DDS_TypeCode *resolveAlias(const DDS_TypeCode *tc) {
    constexpr int kMaxAliasChain = 64;
    for (int i = 0; tc != nullptr && i < kMaxAliasChain && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        tc = tc->content_type;
    }
    return tc;
}

// The shared stand-in a member or base refers to until its type is found.
inline DDS_TypeCode *placeholder() { return const_cast<DDS_TypeCode *>(DDS_XMLTypeCode_unresolvedType()); }

// Parses a boolean attribute; absent leaves the default. False (with the
// message and the error flag) for other text.
bool readBoolean(const char **attr, const char *name, bool *value, OVXXMLContext *ctx, const char *method);

// Notes a name an expression of owner uses that a later element defines.
bool addSymbol(DDS_XMLObject *owner, DDS_XMLSymbolKind kind, const std::string &text, OVXXMLContext *ctx,
               DDS_TCKind tcKind, DDS_Long memberIndex, DDS_Long dimensionIndex, DDS_Long labelIndex);

}  // namespace ddsxmltype

// A type name that refers to a type element: the element's type code, or
// standIn with an entry that waits for the end of the types element.
// NULL after a failure.
const DDS_TypeCode *DDS_XMLTypeObject_typeByName(DDS_XMLTypeObject *owner, const char *name, DDS_XMLSymbolKind kind,
                                                 DDS_Long memberIndex, const DDS_TypeCode *standIn,
                                                 DDS_XMLObject **foundOut, OVXXMLContext *ctx);

// Reads a member element into the type code of owner (a struct, value
// type, union or typedef). False, with the error logged, when it cannot.
bool DDS_XMLTypeCode_process_member(DDS_XMLTypeObject *owner, const char **attr, OVXXMLContext *ctx);
