// The type elements of type definitions: struct, valuetype, union,
// typedef, enum and bitset, each building its type code while the element
// is read; the symbols and names their expressions look up. Their members
// are read in a file of their own.
#include <strings.h>

#include <climits>
#include <cstring>

#include "src/typecode/TypeCodeImpl.h"
#include "src/xml/XmlTypeHelpers.h"

namespace ddsxmltype {

// Parses a boolean attribute; absent leaves the default. False (with the
// message and the error flag) for other text.
bool readBoolean(const char **attr, const char *name, bool *value, OVXXMLContext *ctx, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, name);
    // An absent attribute counts as success and leaves *value alone, so a caller sets its default
    // before the call. structNew relies on this by starting topLevel at true and nested at false.
    if (text == nullptr) {
        return true;
    }
    if (!DDS_XMLHelper_parseBooleanI(text, value)) {
        DDS_XMLLog_parseErrorI(ctx, method, "boolean expected");
        return false;
    }
    return true;
}

}  // namespace ddsxmltype

using namespace ddsxmltype;

namespace {

const char *tagOf(const DDS_XMLObject *object) { return OVXXMLObject_getTagName(object); }

// Looks at the direct parent alone. A type whose parent is not a module gets nullptr, and
// readAutoid, parseFlags and DDS_XMLModule_parseDataRepresentationMask then use their built-in
// defaults instead of module settings.
DDS_XMLModule *enclosingModule(DDS_XMLObject *object) {
    return DDS_XMLObject_tagEqualsIgnoringCaseI(object->parent, "module")
               ? reinterpret_cast<DDS_XMLModule *>(object->parent)
               : nullptr;
}

// Turns the two extensibility bits into the kind the type code factory takes. Extensible has no
// bit of its own: it is the result when neither bit is set. The final bit is tested first and
// would win if both were set.
DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags) {
    if (flags & DDS_TK_FLAG_FINAL_EXTENSIBILITY) {
        return DDS_FINAL_EXTENSIBILITY;
    }
    return (flags & DDS_TK_FLAG_MUTABLE_EXTENSIBILITY) ? DDS_MUTABLE_EXTENSIBILITY : DDS_EXTENSIBLE_EXTENSIBILITY;
}

// Sets *autoid to 0 for sequential and 1 for hash. Without the attribute the value comes from the
// enclosing module, or is 0 when there is none. The text is compared without regard to case,
// unlike the extensibility, transferMode and languageBinding values in parseFlags.
bool readAutoid(DDS_XMLObject *object, const char **attr, DDS_Long *autoid, OVXXMLContext *ctx, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, "autoid");
    if (text == nullptr) {
        DDS_XMLModule *module = enclosingModule(object);
        *autoid = module != nullptr ? module->autoid : 0;
        return true;
    }
    if (strcasecmp(text, "sequential") == 0) {
        *autoid = 0;
    } else if (strcasecmp(text, "hash") == 0) {
        *autoid = 1;
    } else {
        DDS_XMLLog_parseErrorI(ctx, method, "expected values: 'sequential' or 'hash'");
        return false;
    }
    return true;
}

}  // namespace

// Returns a copy without leading and trailing blanks, so " default\n" becomes "default" and can be
// compared directly in unionCaseLabel. Blanks inside the text stay. The text must not be null,
// because it goes straight into a std::string.
std::string DDS_XMLTrimI(const char *text) {
    std::string s(text);
    const char *blanks = " \t\r\n\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    // Text made of blanks alone ends here. Past this point find_last_not_of is certain to find a
    // character, so the length computed below is valid.
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Searches a flat array of alternating names and values that ends with a null pointer. The first
// exact, case-sensitive match wins. The result points into the caller's array and is not a copy,
// so it lives no longer than that array. A null array is treated as having no attributes.
const char *DDS_XMLAttributeI(const char **attr, const char *name) {
    if (attr == nullptr) {
        return nullptr;
    }
    // Both halves of a pair are tested, so the loop also stops at a name that has no value after
    // it.
    for (int i = 0; attr[i] != nullptr && attr[i + 1] != nullptr; i += 2) {
        if (std::strcmp(attr[i], name) == 0) {
            return attr[i + 1];
        }
    }
    return nullptr;
}

bool DDS_XMLObject_checkUniqueNameI(DDS_XMLObject *self, OVXXMLContext *ctx) {
    DDS_XMLObject *other = OVXXMLObject_findNamesake(self);
    // A module with the same name is not a conflict. Any other namesake is reported together with
    // the line where it was defined.
    if (other == nullptr || DDS_XMLObject_tagEqualsIgnoringCaseI(other, "module")) {
        return true;
    }
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLObject_checkUniqueNameI", "'%s' is already defined at line %d",
                           OVXXMLObject_getScopeName(self), static_cast<int>(other->line));
    return false;
}

// Besides naming the valid type tags, this is the test that lets an object be cast to
// DDS_XMLTypeObject. Code that takes an arbitrary element, such as
// DDS_XMLTypeCode_get_dds_typecode, calls it before the cast. A new type element has to be added
// here as well as to the table in DDS_XMLTypeObject_createClassI.
bool DDS_XMLTypeObject_isTypeTag(const char *tag) {
    static const char *const kTypeTags[] = {"struct", "enum", "bitset", "typedef", "union", "valuetype"};
    for (const char *t : kTypeTags) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, t)) {
            return true;
        }
    }
    return false;
}

// Derives the type code name from the element's place in the tree. Under a types or type_library
// root, "::A::B::C" gives "A::B::C". Under another root the first part is dropped too, which gives
// "B::C". An empty result means that no name could be formed, and the functions here that create
// type codes treat it as a failure.
std::string DDS_XMLTypeCode_get_dds_typecode_name(DDS_XMLObject *object) {
    const char *qualified = OVXXMLObject_getFullyQualifiedName(object);
    if (qualified == nullptr) {
        return std::string();
    }
    std::string name = qualified;
    if (name.compare(0, 2, "::") == 0) {
        name.erase(0, 2);
    }
    DDS_XMLObject *root = OVXXMLObject_getRoot(object);
    if (!DDS_XMLObject_tagEqualsIgnoringCaseI(root, "types") &&
        !DDS_XMLObject_tagEqualsIgnoringCaseI(root, "type_library")) {
        const std::size_t sep = name.find("::");
        // With a single part there is nothing left once the root's part is taken away, so there is
        // no usable name.
        if (sep == std::string::npos) {
            return std::string();
        }
        name.erase(0, sep + 2);
    }
    return name;
}

// Sets the defaults that hold before the attributes are read. The creation functions overwrite
// several of them later, so this has to run first. On false the base is not initialized, and the
// caller may release only the memory.
bool DDS_XMLTypeObject_initialize(DDS_XMLTypeObject *self, const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                                  const char **attr) {
    if (!OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        return false;
    }
    const char *tag = cls->tag;
    // Structs, unions and valuetypes start as top-level types; typedefs, enums and bitsets do not.
    // The creation functions of the first three recompute this from the topLevel and nested
    // attributes that they read.
    self->topLevel = DDS_XMLTag_equalsIgnoringCaseI(tag, "struct") || DDS_XMLTag_equalsIgnoringCaseI(tag, "union") ||
                     DDS_XMLTag_equalsIgnoringCaseI(tag, "valuetype");
    self->lastMemberId = DDS_XMLTag_equalsIgnoringCaseI(tag, "union") ? 0 : -1;
    // 5 is 1 + 4, the bits for xcdr and xcdr2 in kRepresentationMask. It is the same default that
    // DDS_XMLModule_parseDataRepresentationMask uses when there is neither an attribute nor a
    // module.
    self->dataRepresentationMask = 5;
    self->nextFlagValue = 1;
    return true;
}

// Works on a partly built object as well: a missing type code or enum list entry is skipped.
// DDS_XMLTypeObject_failI depends on that. The type code belongs to the object, so pointers
// obtained from DDS_XMLTypeCode_get_dds_typecode are invalid afterwards.
void DDS_XMLTypeObject_delete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    // The list holds plain pointers, and DDS_XMLTypeCode_get_const_value reads the type code of
    // each entry. The object therefore has to leave the list before its memory is released.
    // enumNew adds an enum once, so the search can stop at the first match.
    if (self->enumList != nullptr) {
        auto &enums = self->enumList->enums;
        for (auto it = enums.begin(); it != enums.end(); ++it) {
            if (*it == self) {
                enums.erase(it);
                break;
            }
        }
    }
    if (self->typeCode != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(factory(), self->typeCode, &ex);
    }
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_delete(self);
}

// Common first step of the creation functions: allocate, set defaults, check the name. It returns
// nullptr after a failure with everything already released, so callers just return. Once it has
// succeeded, a caller that fails must go through DDS_XMLTypeObject_failI instead.
DDS_XMLTypeObject *DDS_XMLTypeObject_newI(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                                          OVXXMLContext *ctx, const char *what) {
    auto *self = OVXOsapiHeap_new<DDS_XMLTypeObject>("DDS_XMLTypeObject");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLTypeObject)));
        ctx->error = 1;
        return nullptr;
    }
    if (!DDS_XMLTypeObject_initialize(self, cls, parent, attr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
        // Only the memory is released here, because the base was not initialized and must not be
        // finalized. The name check below runs after initialization, so its failure takes the full
        // delete.
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    if (!DDS_XMLObject_checkUniqueNameI(&self->base, ctx)) {
        DDS_XMLTypeObject_delete(&self->base);
        return nullptr;
    }
    return self;
}

// Fails a new: the object goes with its partial type code.
DDS_XMLObject *DDS_XMLTypeObject_failI(DDS_XMLTypeObject *self, OVXXMLContext *ctx, const char *what) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
    DDS_XMLTypeObject_delete(&self->base);
    ctx->error = 1;
    return nullptr;
}

// Checks that a name which was found refers to an element usable in the given role. It writes the
// message but does not set the error flag, having no context; DDS_XMLTypeObject_typeByName sets
// the flag when this returns false. Kinds without a case of their own are accepted.
bool DDS_XMLTypeCode_validateSymbol(DDS_XMLSymbolKind kind, DDS_XMLObject *owner, DDS_XMLObject *found,
                                    const char *name, DDS_Long line) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCode_validateSymbol";
    const char *tag = tagOf(found);
    switch (kind) {
        case DDS_XML_SYMBOL_MEMBER_TYPE:
            if (!DDS_XMLTypeObject_isTypeTag(tag)) {
                DDS_XMLLog_errorI(
                    METHOD_NAME,
                    "Parse error at line %d: type '%s' is not a struct, enum, bitset, typedef, valuetype or union",
                    static_cast<int>(line), name);
                return false;
            }
            return true;
        case DDS_XML_SYMBOL_BASE_TYPE:
            // The narrower check applies to a valuetype owner, which may extend a valuetype or a
            // struct. Other owners go on to the general test for a type element.
            if (DDS_XMLObject_tagEqualsIgnoringCaseI(owner, "valuetype") &&
                !DDS_XMLObject_tagEqualsIgnoringCaseI(found, "valuetype") &&
                !DDS_XMLObject_tagEqualsIgnoringCaseI(found, "struct")) {
                DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: base type '%s' is not a valuetype",
                                  static_cast<int>(line), name);
                return false;
            }
            if (!DDS_XMLTypeObject_isTypeTag(tag)) {
                DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: base type '%s' is not a type",
                                  static_cast<int>(line), name);
                return false;
            }
            return true;
        case DDS_XML_SYMBOL_DISCRIMINATOR_TYPE:
            // Unlike a member type, a discriminator may not be a struct, union, valuetype or
            // bitset. Basic discriminator types do not come through here: unionDiscriminator looks
            // them up in its own table.
            if (!DDS_XMLObject_tagEqualsIgnoringCaseI(found, "typedef") &&
                !DDS_XMLObject_tagEqualsIgnoringCaseI(found, "enum")) {
                DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: type '%s' is not a valid discriminator type",
                                  static_cast<int>(line), name);
                return false;
            }
            return true;
        case DDS_XML_SYMBOL_CONST_TYPE:
            return DDS_XMLConst_validateConstTypeSymbol(reinterpret_cast<DDS_XMLConst *>(owner), found, name, line);
        default:
            return true;
    }
}

void DDS_XMLTypeCode_reportNotFoundTypeSymbol(const char *name, DDS_Long line) {
    DDS_XMLLog_errorI("DDS_XMLTypeCode_reportNotFoundTypeSymbol", "Parse error at line %d: type '%s' not found",
                      static_cast<int>(line), name);
}

// A type name that refers to a type element: the element's type code, or
// the placeholder with an entry that waits for the end of the types element.
// NULL after a failure.
const DDS_TypeCode *DDS_XMLTypeObject_typeByName(DDS_XMLTypeObject *owner, const char *name, DDS_XMLSymbolKind kind,
                                                 DDS_Long memberIndex, const DDS_TypeCode *standIn,
                                                 DDS_XMLObject **foundOut, OVXXMLContext *ctx) {
    DDS_XMLObject *found = OVXXMLObject_lookUp(&owner->base, name);
    // A name is settled at once when it leads to another element that is either a finished type or
    // no type at all; the latter goes through validation so that it is reported now. Three cases
    // wait as a symbol instead: a name not found yet, a type that refers to itself, and a type
    // that still contains unresolved symbols.
    if (found != nullptr && found != &owner->base &&
        (!DDS_XMLTypeObject_isTypeTag(tagOf(found)) ||
         !DDS_TypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode))) {
        // Validation has to come before the cast below. The element found may be something other
        // than a type, and for member, base and discriminator roles this check rejects it.
        if (!DDS_XMLTypeCode_validateSymbol(kind, &owner->base, found, name, ctx->line)) {
            ctx->error = 1;
            return nullptr;
        }
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode;
        // A type element can exist without a type code. A union has none until its discriminator
        // has been read, so a reference to it from inside that gap ends here.
        if (tc == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, "DDS_XMLTypeCode_process_member", "type '%s' is not complete here", name);
            return nullptr;
        }
        if (foundOut != nullptr) {
            *foundOut = found;
        }
        return tc;
    }
    if (!addSymbol(&owner->base, kind, name, ctx, DDS_TK_NULL, memberIndex, -1, -1)) {
        return nullptr;
    }
    return standIn;
}

// ---- Structures and value types ----------------------------------------

namespace {

// Annotation flags of a type element or module (Part of every type element).
bool parseFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base, DDS_UnsignedLong *flags,
                OVXXMLContext *ctx, const char *method) {
    *flags = 0;
    // The attribute takes precedence over the base type. "extensible" and "appendable" mean the
    // same and set no bit, which extensibilityOf reads as extensible.
    if (const char *e = DDS_XMLAttributeI(attr, "extensibility"); e != nullptr) {
        if (std::strcmp(e, "mutable") == 0) {
            *flags |= DDS_TK_FLAG_MUTABLE_EXTENSIBILITY;
        } else if (std::strcmp(e, "final") == 0) {
            *flags |= DDS_TK_FLAG_FINAL_EXTENSIBILITY;
        } else if (std::strcmp(e, "extensible") != 0 && std::strcmp(e, "appendable") != 0) {
            DDS_XMLLog_parseErrorI(
                ctx, method,
                "extensibility value not valid (expected 'final', 'extensible', 'appendable', or 'mutable')");
            return false;
        }
    } else if (base != nullptr && base != placeholder()) {
        // Without the attribute a type takes over the extensibility of its base: a mutable base
        // makes a mutable type. This needs the real base. For the placeholder of an unresolved
        // base no bit is set, which reads as extensible.
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_ExtensibilityKind k = DDS_TypeCode_extensibility_kind(base, &ex);
        *flags |= k == DDS_FINAL_EXTENSIBILITY
                      ? DDS_TK_FLAG_FINAL_EXTENSIBILITY
                      : (k == DDS_MUTABLE_EXTENSIBILITY ? DDS_TK_FLAG_MUTABLE_EXTENSIBILITY : 0);
    }
    // An explicit "inband" sets no bit but still keeps the module's setting from being applied.
    // With shmem_ref on the module, a type that says inband stays without the flag, while a type
    // that says nothing gets it. languageBinding below follows the same pattern with "plain".
    if (const char *t = DDS_XMLAttributeI(attr, "transferMode"); t != nullptr) {
        if (std::strcmp(t, "shmem_ref") == 0) {
            *flags |= DDS_TK_FLAG_SHMEM_REF;
        } else if (std::strcmp(t, "inband") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "transferMode value not valid (expected 'inband' or 'shmem_ref')");
            return false;
        }
    } else if (module != nullptr) {
        *flags |= module->flags & DDS_TK_FLAG_SHMEM_REF;
    }
    if (const char *l = DDS_XMLAttributeI(attr, "languageBinding"); l != nullptr) {
        if (std::strcmp(l, "flat_data") == 0) {
            *flags |= DDS_TK_FLAG_FLAT_DATA;
        } else if (std::strcmp(l, "plain") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "languageBinding value not valid (expected 'plain' or 'flat_data')");
            return false;
        }
    } else if (module != nullptr) {
        *flags |= module->flags & DDS_TK_FLAG_FLAT_DATA;
    }
    return true;
}

}  // namespace

bool DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base,
                                        DDS_UnsignedLong *flags, OVXXMLContext *ctx) {
    return parseFlags(module, attr, base, flags, ctx, "DDS_XMLModule_parseAnnotationFlags");
}

// Returns the set of allowed representations as bits: 1 for xcdr, 2 for xml and 4 for xcdr2. Zero
// means failure and is not a valid set, so callers compare the result with 0. The module may be
// null.
DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, bool flatData, const char **attr,
                                                           OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLModule_parseDataRepresentationMask";
    const char *name = "allowed_data_representation";
    const char *text = DDS_XMLAttributeI(attr, name);
    if (text == nullptr) {
        // The older attribute name is read only if the newer one is absent, so the newer one wins
        // when both are given. The name variable follows the choice, so that error messages quote
        // the attribute really used.
        text = DDS_XMLAttributeI(attr, "data_representation");
        if (text != nullptr) {
            name = "data_representation";
            DDS_XMLLog_warnI(METHOD_NAME,
                             "attribute '%s' is deprecated and will be removed in future versions. Use '%s' instead.",
                             "data_representation", "allowed_data_representation");
        }
    }
    if (text == nullptr) {
        // Flat data allows xcdr2 alone. The answer is given before the module is asked, because an
        // inherited mask such as 5 would contradict that.
        if (flatData) {
            return 4;
        }
        return module != nullptr ? module->dataRepresentationMask : 5;
    }
    static const DDS_XMLHelperMaskName kRepresentationMask[] = {{1, 1, {"xcdr", nullptr, nullptr}, 0},
                                                                {2, 1, {"xml", nullptr, nullptr}, 0},
                                                                {4, 1, {"xcdr2", nullptr, nullptr}, 0}};
    DDS_Long mask = 0;
    if (!DDS_XMLHelper_get_bitmask_values(&mask, name, text, kRepresentationMask, 3, ctx)) {
        return 0;
    }
    if (mask == 0) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "Invalid %s", name);
        return 0;
    }
    // The mask must be exactly 4. A value that names both xcdr and xcdr2 gives 1 + 4 = 5 and is
    // refused, although it contains xcdr2.
    if (flatData && mask != 4) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME,
                               "language_binding set to flat_data requires allowed_data_representation set to xcdr2");
        return 0;
    }
    return static_cast<DDS_UnsignedLong>(mask);
}

namespace {

// Settings shared by struct, valuetype and union: autoid, flags, mask.
bool readAggregateSettings(DDS_XMLTypeObject *self, const char **attr, const DDS_TypeCode *base, OVXXMLContext *ctx,
                           const char *what) {
    if (!readAutoid(&self->base, attr, &self->autoid, ctx, what)) {
        return false;
    }
    DDS_XMLModule *module = enclosingModule(&self->base);
    // The flags have to be read before the mask, since the flat data bit decides which masks are
    // allowed. Both must be known before the type code is created: the extensibility is an
    // argument of its creation.
    if (!parseFlags(module, attr, base, &self->flags, ctx, what)) {
        return false;
    }
    self->dataRepresentationMask =
        DDS_XMLModule_parseDataRepresentationMask(module, (self->flags & DDS_TK_FLAG_FLAT_DATA) != 0, attr, ctx);
    return self->dataRepresentationMask != 0;
}

// Copies the settings held in the object to its type code. It can run only once the type code
// exists. For structs and valuetypes that is at the end of creation; for a union it is in
// unionDiscriminator.
void applySettings(DDS_XMLTypeObject *self) {
    self->typeCode->kind_word |= self->flags & (DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF);
    self->typeCode->is_nested = self->nested;
    self->typeCode->is_hash_autoid = self->autoid == 1;
    self->typeCode->annotations.allowed_data_representation_mask = self->dataRepresentationMask;
}

// Builds a valuetype, and also a struct that has a base type, since structNew hands those over.
// The base is resolved before the settings are read, because parseFlags may take the extensibility
// from it.
DDS_XMLObject *valueTypeNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                            OVXXMLContext *ctx) {
    const char *what = "XML valuetype object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    // baseClass takes precedence when both attributes are present.
    const char *baseName = DDS_XMLAttributeI(attr, "baseClass");
    if (baseName == nullptr) {
        baseName = DDS_XMLAttributeI(attr, "baseType");
    }
    bool nested = false;
    if (!readBoolean(attr, "nested", &nested, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->topLevel = !nested;
    self->nested = nested;
    const DDS_TypeCode *base = nullptr;
    if (baseName != nullptr) {
        DDS_XMLObject *found = nullptr;
        base = DDS_XMLTypeObject_typeByName(self, baseName, DDS_XML_SYMBOL_BASE_TYPE, -1, placeholder(), &found, ctx);
        if (base == nullptr) {
            return DDS_XMLTypeObject_failI(self, ctx, what);
        }
        // Carries the member id count over from the base: a base whose last id is 4 sets 4 here.
        // The base element is at hand only if the name was resolved immediately; otherwise found
        // is still nullptr and the value is 0. A type without a base keeps the -1 from
        // initialization.
        self->lastMemberId = found != nullptr ? reinterpret_cast<DDS_XMLTypeObject *>(found)->lastMemberId : 0;
    }
    DDS_Short modifier = 0;
    if (const char *m = DDS_XMLAttributeI(attr, "typeModifier"); m != nullptr) {
        static const char *const kModifiers[] = {"none", "custom", "abstract", "truncatable"};
        // The position in kModifiers is the number passed to the factory: none 0, custom 1,
        // abstract 2, truncatable 3. The order of the table therefore matters. -1 marks text that
        // matched nothing.
        modifier = -1;
        for (DDS_Short i = 0; i < 4; ++i) {
            if (std::strcmp(kModifiers[i], m) == 0) {
                modifier = i;
            }
        }
        if (modifier < 0) {
            DDS_XMLLog_parseErrorI(
                ctx, what, "typeModifier value not valid (expected 'custom', 'abstract', 'truncatable' or 'none')");
            return DDS_XMLTypeObject_failI(self, ctx, what);
        }
    }
    if (!readAggregateSettings(self, attr, base, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty()
                         ? nullptr
                         : DDS_TypeCodeFactory_create_value_tc_ex(factory(), name.c_str(), extensibilityOf(self->flags),
                                                                  modifier, base, nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating valuetype typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    applySettings(self);
    return &self->base;
}

DDS_XMLObject *structNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    // The call that creates a struct type code here takes no base, so a struct with a baseType is
    // built as a valuetype. This is decided before an object is allocated, because valueTypeNew
    // creates its own.
    if (DDS_XMLAttributeI(attr, "baseType") != nullptr) {
        return valueTypeNew(cls, parent, attr, ctx);
    }
    const char *what = "XML struct object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    bool topLevel = true;
    bool nested = false;
    if (!readBoolean(attr, "topLevel", &topLevel, ctx, what) || !readBoolean(attr, "nested", &nested, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    // Nested wins over topLevel: with topLevel="true" and nested="true" the result is not top
    // level.
    self->topLevel = topLevel && !nested;
    self->nested = nested;
    if (!readAggregateSettings(self, attr, nullptr, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name.c_str(),
                                                                            extensibilityOf(self->flags), nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating struct typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    applySettings(self);
    return &self->base;
}

// Start tag handler shared by struct and valuetype. Child tags other than member are ignored here.
// A failed member sets the error flag but leaves the object in place, so members read earlier stay
// in its type code.
void memberStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "member")) {
        return;
    }
    if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
        DDS_XMLLog_errorI("DDS_XMLStruct_on_start_tag", "error processing %s member", tagOf(object));
        ctx->error = 1;
    }
}

void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// ---- Unions ----------------------------------------------------------------

DDS_XMLObject *unionNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    const char *what = "XML union object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    bool topLevel = true;
    bool nested = false;
    if (!readBoolean(attr, "topLevel", &topLevel, ctx, what) || !readBoolean(attr, "nested", &nested, ctx, what) ||
        !readAggregateSettings(self, attr, nullptr, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->topLevel = topLevel && !nested;
    // A union's nested flag is the opposite of its top-level flag.
    self->nested = !self->topLevel;
    return &self->base;
}

constexpr DDS_Long kDefaultLabel = 1073741825;

// Creates the union's type code from the discriminator element. This must come before the first
// case, since unionCaseLabel writes to the type code and refuses to run without it.
void unionDiscriminator(DDS_XMLTypeObject *self, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLUnion_on_start_tag";
    // An existing type code is the sign that a discriminator was already read. Without this test a
    // second one would replace the pointer and leak the first type code.
    if (self->typeCode != nullptr) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "a union has one discriminator");
        return;
    }
    const char *type = DDS_XMLAttributeI(attr, "type");
    if (type == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "type");
        return;
    }
    static const PrimitiveName kDiscriminatorTypes[] = {
        {"boolean", DDS_TK_BOOLEAN}, {"char", DDS_TK_CHAR},
        {"char8", DDS_TK_CHAR},      {"int8", DDS_TK_INT8},
        {"uint8", DDS_TK_UINT8},     {"short", DDS_TK_SHORT},
        {"int16", DDS_TK_SHORT},     {"unsignedShort", DDS_TK_USHORT},
        {"uint16", DDS_TK_USHORT},   {"long", DDS_TK_LONG},
        {"int32", DDS_TK_LONG},      {"unsignedLong", DDS_TK_ULONG},
        {"uint32", DDS_TK_ULONG},    {"longLong", DDS_TK_LONGLONG},
        {"int64", DDS_TK_LONGLONG},  {"unsignedLongLong", DDS_TK_ULONGLONG},
        {"uint64", DDS_TK_ULONGLONG}};
    const DDS_TypeCode *disc = nullptr;
    if (std::strcmp(type, "nonBasic") == 0) {
        const char *name = DDS_XMLAttributeI(attr, "nonBasicTypeName");
        if (name == nullptr) {
            DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "nonBasicTypeName");
            return;
        }
        // If the name cannot be resolved yet, short stands in as discriminator so that the union
        // can be created now. The symbol added by DDS_XMLTypeObject_typeByName keeps the real name
        // for later.
        disc = DDS_XMLTypeObject_typeByName(self, name, DDS_XML_SYMBOL_DISCRIMINATOR_TYPE, -1, &DDS_g_tc_short, nullptr,
                                            ctx);
        if (disc == nullptr) {
            return;
        }
    } else {
        for (const PrimitiveName &p : kDiscriminatorTypes) {
            if (std::strcmp(p.name, type) == 0) {
                disc = DDS_TypeCodeFactory_get_primitive_tc(factory(), p.kind);
            }
        }
        if (disc == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "discriminator type not valid");
            return;
        }
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The -1 is the default index and means that there is no default case so far. unionCaseLabel
    // replaces it when it meets a "default" label.
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_union_tc_ex(
                                        factory(), name.c_str(), extensibilityOf(self->flags), disc, -1, nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "error creating union typecode");
        return;
    }
    applySettings(self);
}

// Adds one label to those waiting for the next member. Several caseDiscriminator elements may come
// before one member, and they collect in pendingLabels until unionStartTag has processed that
// member.
void unionCaseLabel(DDS_XMLTypeObject *self, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLUnion_on_start_tag";
    const char *value = DDS_XMLAttributeI(attr, "value");
    if (value == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "value");
        return;
    }
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "case before the union's discriminator");
        return;
    }
    const std::string text = DDS_XMLTrimI(value);
    if (text == "default") {
        // memberCounter is the index the next member will get. After two members it is 2, so a
        // default label before the third member stores 2.
        self->typeCode->default_index = self->memberCounter;
        self->pendingLabels.push_back(kDefaultLabel);
        return;
    }
    DDS_ExpressionValue v{};
    v.kind = DDS_TK_LONGLONG;
    const int rc = DDS_XMLObject_evaluate_expression(&self->base, &v, text.c_str(), false, ctx->line, ctx);
    // The 1 is provisional. It is pushed for an expression that cannot be evaluated yet, so that
    // the label keeps its place among the others of the same case.
    DDS_Long label = 1;
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        // The symbol notes where the result belongs: member_count is the index of the member to
        // come, and the size of pendingLabels is the position of this label. With one label
        // already waiting, the position is 1. The call must stay ahead of the push_back below,
        // which would shift that position by one.
        if (!addSymbol(&self->base, DDS_XML_SYMBOL_EXPRESSION, text, ctx, DDS_TK_UNION,
                       static_cast<DDS_Long>(self->typeCode->member_count), -1,
                       static_cast<DDS_Long>(self->pendingLabels.size()))) {
            return;
        }
    } else if (rc != 0) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "case expression is not valid");
        return;
    } else if (v.value.ll < INT_MIN || v.value.ll > INT_MAX) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "value of 'value' too %s: range is [-2147483648, 2147483647]",
                               v.value.ll > 0 ? "large" : "small");
        return;
    } else if (v.value.ll == kDefaultLabel) {
        // The default case is stored as this label: a real case of the
        // same value could not be told from it.
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "case label %d is reserved for the default case", kDefaultLabel);
        return;
    } else {
        label = static_cast<DDS_Long>(v.value.ll);
    }
    self->pendingLabels.push_back(label);
}

void unionStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "discriminator")) {
        unionDiscriminator(self, attr, ctx);
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "caseDiscriminator")) {
        unionCaseLabel(self, attr, ctx);
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "member")) {
        // The labels are cleared only after the member has been processed, because they belong to
        // it; left in place, they would be added to the next member too. The counter moves on
        // success alone, so it stays in step with the members added.
        if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
            DDS_XMLLog_errorI("DDS_XMLUnion_on_start_tag", "error processing union member");
            ctx->error = 1;
            return;
        }
        self->pendingLabels.clear();
        ++self->memberCounter;
    }
}

// ---- Typedefs -----------------------------------------------------------------

DDS_XMLObject *typedefNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    const char *what = "XML typedef object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    // A typedef has no child elements to wait for: its own attributes describe the type in the way
    // a member's do. The object itself is therefore passed as if it were reading a member, and
    // nothingStart serves as its start tag handler.
    if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
        DDS_XMLLog_errorI(what, "error processing typedef");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    return &self->base;
}

// ---- Enumerations and bitsets ------------------------------------------------

DDS_XMLObject *enumNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, OVXXMLContext *ctx) {
    const char *what = "XML enum object";
    DDS_UnsignedLong flags = 0;
    // The flags are parsed before the object exists, so a failure here needs no cleanup. No module
    // is passed, which means that an enum does not take over a module's transfer mode or language
    // binding. Its representation mask, read below, does fall back to the module.
    if (!parseFlags(nullptr, attr, nullptr, &flags, ctx, what)) {
        return nullptr;
    }
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    self->flags = flags;
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_enum_tc_ex(factory(), name.c_str(),
                                                                          extensibilityOf(flags), nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating enum typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    // Set by hand instead of through applySettings, which would also write the nested and autoid
    // settings that an enum does not read.
    self->typeCode->kind_word |= flags & (DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF);
    self->dataRepresentationMask =
        DDS_XMLModule_parseDataRepresentationMask(enclosingModule(&self->base), false, attr, ctx);
    if (self->dataRepresentationMask == 0) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->typeCode->annotations.allowed_data_representation_mask = self->dataRepresentationMask;
    // Registers the enum so that DDS_XMLTypeCode_get_const_value can find its enumerators by name.
    // This is the last step, after all the checks that can fail. enumList remembers the list so
    // that deletion can take the entry out again; it stays unset when there is no list.
    DDS_XMLTypes *list = DDS_XMLTypes_getEnumList(&self->base);
    if (list != nullptr) {
        list->enums.push_back(self);
        self->enumList = list;
    }
    return &self->base;
}

// Adds one enumerator. Without a value attribute it gets the previous value plus one, so after
// value="5" the next one is 6. The count advances only when the enumerator was added.
void enumStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLEnum_on_start_tag";
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "enumerator")) {
        return;
    }
    const char *name = DDS_XMLAttributeI(attr, "name");
    if (name == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "name");
        return;
    }
    // Held in 64 bits so that the step past the largest 32-bit value can be represented. After an
    // enumerator of 2147483647 the next value is 2147483648, which is reported only if another
    // enumerator follows without a value of its own.
    DDS_LongLong value = self->nextValue;
    if (const char *text = DDS_XMLAttributeI(attr, "value"); text != nullptr) {
        DDS_ExpressionValue v{};
        v.kind = DDS_TK_LONGLONG;
        // Unlike a case label, an enumerator cannot wait for a name that is defined later. Any
        // nonzero result is an error, including the one for an unresolved name, so constants used
        // here have to be defined before the enum.
        if (DDS_XMLObject_evaluate_expression(object, &v, text, true, ctx->line, ctx) != 0) {
            DDS_XMLLog_errorI(METHOD_NAME, "At Line: %d. Enumerator value '%s' cannot be evaluated.",
                              static_cast<int>(ctx->line), text);
            ctx->error = 1;
            return;
        }
        if (v.value.ll < INT_MIN || v.value.ll > INT_MAX) {
            DDS_XMLLog_errorI(METHOD_NAME, "At Line: %d. Enumerator value '%s' outside range.",
                              static_cast<int>(ctx->line), text);
            ctx->error = 1;
            return;
        }
        value = v.value.ll;
    } else if (value > INT_MAX) {
        DDS_XMLLog_errorI(METHOD_NAME, "At Line: %d. Enumerator value '%lld' outside range.",
                          static_cast<int>(ctx->line), static_cast<long long>(value));
        ctx->error = 1;
        return;
    }
    bool isDefault = false;
    // Read before the enumerator is added, so that a malformed attribute does not leave a member
    // behind in the type code.
    if (!readBoolean(attr, "defaultLiteral", &isDefault, ctx, METHOD_NAME)) {
        return;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (DDS_TypeCode_add_member_to_enum(self->typeCode, name, static_cast<DDS_Long>(value), &ex) < 0) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "error processing enumerator");
        return;
    }
    if (isDefault) {
        self->typeCode->annotations.default_value.kind = DDS_TK_ENUM;
        // The value is a union, so its raw form is cleared first. Otherwise bytes that enum_value
        // does not cover could keep old content.
        self->typeCode->annotations.default_value.value.raw = 0;
        self->typeCode->annotations.default_value.value.enum_value = static_cast<DDS_Long>(value);
    }
    self->nextValue = static_cast<DDS_LongLong>(value) + 1;
}

// Represents a bitset as an alias of the smallest listed unsigned type that holds bitBound bits. A
// bound of 12 gives USHORT, and the default of 32 gives ULONG. Bounds below 1 or above 64 are
// rejected.
DDS_XMLObject *bitsetNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    const char *what = "XML bitset object";
    DDS_Long bound = 32;
    if (const char *text = DDS_XMLAttributeI(attr, "bitBound"); text != nullptr) {
        // The conversion reports failure through ctx->error. It runs before the object is created,
        // so returning here leaves nothing to release.
        DDS_XMLHelper_str_to_int(&bound, text, ctx);
        if (ctx->error) {
            return nullptr;
        }
    }
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    self->bitBound = bound;
    DDS_TCKind kind;
    if (bound >= 1 && bound <= 8) {
        kind = DDS_TK_OCTET;
    } else if (bound >= 9 && bound <= 16) {
        kind = DDS_TK_USHORT;
    } else if (bound >= 17 && bound <= 32) {
        kind = DDS_TK_ULONG;
    } else if (bound >= 33 && bound <= 64) {
        kind = DDS_TK_ULONGLONG;
    } else {
        DDS_XMLLog_parseErrorI(ctx, what, "invalid bitBound");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_alias_tc(
                                        factory(), name.c_str(), DDS_TypeCodeFactory_get_primitive_tc(factory(), kind),
                                        DDS_BOOLEAN_FALSE, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating bitset typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    return &self->base;
}

// Collects a flag's name and value in two parallel vectors, where the same index belongs to the
// same flag; the type code is not touched. A flag without a value gets the previous value plus
// one, and the first such flag gets 1. Both vectors must grow together.
void bitsetStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLBitset_on_start_tag";
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "flag")) {
        return;
    }
    const char *name = DDS_XMLAttributeI(attr, "name");
    if (name == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "name");
        return;
    }
    DDS_Long value = self->nextFlagValue;
    if (const char *text = DDS_XMLAttributeI(attr, "value"); text != nullptr) {
        DDS_XMLHelper_str_to_int(&value, text, ctx);
        if (ctx->error) {
            return;
        }
    }
    // Reached only after the value has been parsed, so a failure above adds neither a name nor a
    // value and the vectors stay the same length.
    self->flagNames.emplace_back(name);
    self->flagValues.push_back(value);
    self->nextFlagValue = value + 1;
}

}  // namespace

// Builds the parser class for one type tag from the table below. The tag must match an entry
// exactly, including case, and an unknown tag gives nullptr. All entries share one delete
// function, since each creation function allocates a DDS_XMLTypeObject.
DDS_XMLExtensionClass *DDS_XMLTypeObject_createClassI(const char *tag, DDS_XMLTypeCodeParserParams *params, bool flag1,
                                                      bool withSave) {
    struct Entry {
        const char *tag;
        DDS_XMLExtensionClass_NewFcn create;
        DDS_XMLExtensionClass_OnStartTagFcn start;
        DDS_XMLExtensionClass_SaveFcn save;
    };
    static const Entry kEntries[] = {
        {"struct", structNew, memberStartTag, DDS_XMLStruct_save},
        {"valuetype", valueTypeNew, memberStartTag, DDS_XMLStruct_save},
        {"union", unionNew, unionStartTag, DDS_XMLUnion_save},
        {"typedef", typedefNew, nothingStart, DDS_XMLTypedef_save},
        {"enum", enumNew, enumStartTag, DDS_XMLEnum_save},
        {"bitset", bitsetNew, bitsetStartTag, DDS_XMLBitset_save},
    };
    for (const Entry &e : kEntries) {
        if (std::strcmp(e.tag, tag) == 0) {
            // Without withSave the class gets no save function. The end tag handler does nothing
            // for these types because their type codes are built as the start tags arrive.
            return DDS_XMLExtensionClass_newI(tag, params, flag1, DDS_BOOLEAN_FALSE, nullptr, e.start, nothingEnd,
                                              e.create, DDS_XMLTypeObject_delete, withSave ? e.save : nullptr);
        }
    }
    return nullptr;
}

// Returns the element's own type code without giving up ownership; it goes away with the element.
// The result is nullptr for an element that is not a type, and also for a union whose
// discriminator has not been read.
extern "C" DDS_C_API DDS_TypeCode *DDS_XMLTypeCode_get_dds_typecode(const DDS_XMLObject *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCode_get_dds_typecode", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (!DDS_XMLTypeObject_isTypeTag(tagOf(self))) {
        return nullptr;
    }
    return reinterpret_cast<const DDS_XMLTypeObject *>(self)->typeCode;
}

extern "C" DDS_C_API DDS_Boolean DDS_XMLTypeCode_is_top_level(const DDS_XMLObject *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCode_is_top_level", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLTypeObject_isTypeTag(tagOf(self))) {
        return DDS_BOOLEAN_FALSE;
    }
    return reinterpret_cast<const DDS_XMLTypeObject *>(self)->topLevel ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Names inside expressions ------------------------------------------------

int DDS_XMLTypeCode_get_const_value(DDS_XMLObject *object, const char *name, DDS_ExpressionValue *value, bool report) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCode_get_const_value";
    if (object == nullptr) {
        return DDS_XML_EXPRESSION_UNRESOLVED;
    }
    std::string full(name);
    const std::size_t lastSep = full.rfind("::");
    // The last part of the name: "M::RED" gives "RED", and a name without a scope is used whole.
    const std::string simple = lastSep == std::string::npos ? full : full.substr(lastSep + 2);
    // Case labels name the discriminator's enumerators without scope.
    if (object != nullptr && DDS_XMLObject_tagEqualsIgnoringCaseI(object, "union")) {
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeObject *>(object)->typeCode;
        // The discriminator may be a typedef, so aliases are followed before looking for
        // enumerators. Without a type code, or while short stands in for an unresolved
        // discriminator, this step finds nothing and the search goes on below.
        const DDS_TypeCode *disc = tc != nullptr ? resolveAlias(tc->content_type) : nullptr;
        if (disc != nullptr && kindOf(disc) == DDS_TK_ENUM) {
            for (DDS_UnsignedLong i = 0; i < disc->member_count; ++i) {
                // Only the last part is compared, so both "RED" and "Color::RED" match an
                // enumerator RED of the discriminator. This step comes first, so such an
                // enumerator hides a constant of the same name.
                if (simple == disc->members[i].name) {
                    value->kind = DDS_TK_LONGLONG;
                    value->value.ll = disc->members[i].ordinal;
                    return 0;
                }
            }
        }
    }
    // An object found under this name ends the search, even if it is no constant or has no value
    // yet. The enums below are tried only when the lookup finds nothing at all.
    if (DDS_XMLObject *found = OVXXMLObject_lookUp(object, name); found != nullptr) {
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(found, "const")) {
            auto *c = reinterpret_cast<DDS_XMLConst *>(found);
            if (c->evaluated) {
                *value = c->value;
                return 0;
            }
            if (report) {
                DDS_XMLLog_errorI(METHOD_NAME, "Found constant object '%s' but the value is unresolved.", name);
            }
            return DDS_XML_EXPRESSION_UNRESOLVED;
        }
        if (report) {
            DDS_XMLLog_errorI(METHOD_NAME, "Object with tag name '%s' is not a constant.", tagOf(found));
        }
        return DDS_XML_EXPRESSION_UNRESOLVED;
    }
    // Keeps the trailing separator, so "M::RED" gives "M::" and an enum's name can be appended
    // directly. A name without a scope gives an empty string.
    const std::string scope = lastSep == std::string::npos ? std::string() : full.substr(0, lastSep + 2);
    DDS_XMLTypes *list = DDS_XMLTypes_getEnumList(object);
    if (list != nullptr) {
        for (DDS_XMLTypeObject *e : list->enums) {
            const DDS_TypeCode *tc = e->typeCode;
            for (DDS_UnsignedLong i = 0; tc != nullptr && i < tc->member_count; ++i) {
                if (simple != tc->members[i].name) {
                    continue;
                }
                // Reduces the enum's type code name to its last part, so "M::Color" becomes
                // "Color".
                std::string enumName = tc->name != nullptr ? tc->name : "";
                const std::size_t colon = enumName.rfind(':');
                if (colon != std::string::npos) {
                    enumName = enumName.substr(colon + 1);
                }
                // An enumerator is named in the scope that surrounds its enum, not inside the
                // enum. For "M::RED" and an enum Color, the name "M::Color" is looked up and must
                // lead to this very element. Comparing the objects, not just the names, passes
                // over enums in other modules that happen to have an enumerator with the same
                // name.
                if (OVXXMLObject_lookUp(object, (scope + enumName).c_str()) == &e->base) {
                    value->kind = DDS_TK_LONGLONG;
                    value->value.ll = tc->members[i].ordinal;
                    return 0;
                }
            }
        }
    }
    if (report) {
        DDS_XMLLog_errorI(METHOD_NAME, "Constant or enumerator object '%s' not found.", name);
    }
    return DDS_XML_EXPRESSION_UNRESOLVED;
}
