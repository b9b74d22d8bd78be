// Copy, equality and the print visitor behind the text, XML and JSON
// renderings.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "core/xml/SaveContext.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/runtime/Arguments.h"

// ------------------------------------------------------------ copy and equality

DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, const DDS_DynamicData *src) {
    // The checks run before anything is written. The copy then goes one of three ways: into the
    // storage a bound target already has, to no type when the source has none, or into a new
    // object that replaces the target's.
    const char *const method = "DDS_DynamicData2_copy";
    DDS_DynamicData2 *target = DDS_DynamicData2_ofI(self);
    const DDS_DynamicData2 *source = DDS_DynamicData2_ofI(src);
    if (DDS_Argument_isMissingI(target, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(source, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "src")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Tested before the self-copy shortcut, so an object with a bound member is refused even as a
    // copy onto itself.
    if ((target->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Nothing to do for the same object. Going on would drop the target's type and values while
    // they are also the source.
    if (target == source) {
        return DDS_RETCODE_OK;
    }
    // This copy works on laid-out values, so a source still in CDR form is turned away.
    // DDS_DynamicData2_copyAnyFormI is the call that takes either form.
    if (DDS_DynamicData2_refuseCdrI(source, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A bound target keeps its layout and its values pointer; only the contents are overwritten.
    // That is why the types must match here, while an unbound target simply takes over the
    // source's type.
    if ((target->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0) {
        // A bound object keeps its member's type.
        if (!DDS_DynamicData2_sameTypeI(target->layout, source->layout)) {
            DDS_DynamicDataLog_text(method, " Types are not equal: %s, %s.\n",
                                    DDS_TypeCode_name(OVXXCdrLayout_getTypeCode(target->layout), nullptr),
                                    source->layout == nullptr
                                        ? "anonymous type"
                                        : DDS_TypeCode_name(OVXXCdrLayout_getTypeCode(source->layout), nullptr));
            return DDS_RETCODE_ERROR;
        }
        // Written straight into the target's storage, without the temporary object that the
        // unbound case uses.
        if (!OVXXCdrLayout_copy(target->layout, target->values, source->values)) {
            DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "values");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        return DDS_RETCODE_OK;
    }
    // Copying an object without a type leaves the target without one as well, and this counts as
    // success.
    if (source->layout == nullptr) {
        DDS_DynamicData2_dropTypeI(target);
        return DDS_RETCODE_OK;
    }
    // The copy is made whole before the old contents go, so a failure
    // leaves self as it was.
    void *values = OVXXCdrLayout_newObject(source->layout);
    // One branch serves both a failed allocation and a failed copy; the target has not been
    // touched yet.
    if (values == nullptr || !OVXXCdrLayout_copy(source->layout, values, source->values)) {
        OVXXCdrLayout_deleteObject(source->layout, values);
        DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The prepared type is shared, not duplicated: the target takes its own reference, and this
    // happens before it gives up the old one, which may be the same type.
    DDS_DynamicDataPreparedType *prepared = source->prepared;
    DDS_DynamicDataPreparedType_retainI(prepared);
    DDS_DynamicData2_dropTypeI(target);
    target->prepared = prepared;
    target->layout = source->layout;
    target->values = values;
    target->plugin = source->plugin;
    // The one-based setting follows the source and the permanent flag is set; other flags stay as
    // the target has them after the drop. A one-based target copied from a source without that
    // flag is no longer one-based.
    target->flags = (target->flags & ~DDS_DYNAMICDATA2_FLAG_ONE_BASED) |
                    (source->flags & DDS_DYNAMICDATA2_FLAG_ONE_BASED) | DDS_DYNAMICDATA2_FLAG_PERMANENT;
    return DDS_RETCODE_OK;
}

// FALSE has two meanings: the objects differ, or they could not be compared because an argument
// was missing or in CDR form. A caller that must tell these apart has to check beforehand.
DDS_Boolean DDS_DynamicData_equal(const DDS_DynamicData *self, const DDS_DynamicData *other) {
    const char *const method = "DDS_DynamicData2_equal";
    const DDS_DynamicData2 *left = DDS_DynamicData2_ofI(self);
    const DDS_DynamicData2 *right = DDS_DynamicData2_ofI(other);
    if (DDS_Argument_isMissingI(left, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(right, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "other")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DynamicData2_refuseCdrI(left, method) || DDS_DynamicData2_refuseCdrI(right, method)) {
        return DDS_BOOLEAN_FALSE;
    }
    // At least one side has no type here, so the pointers match only when both are null: two
    // objects without a type are equal, one with and one without are not.
    if (left->layout == nullptr || right->layout == nullptr) {
        return left->layout == right->layout ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DynamicData2_sameTypeI(left->layout, right->layout)) {
        return DDS_BOOLEAN_FALSE;
    }
    // One layout serves both sides because the types were just found to be the same; without that
    // test the right-hand values could be read at wrong offsets.
    return OVXXCdrLayout_equals(left->layout, left->values, right->values) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ------------------------------------------------------------ printing

namespace {

// Selects the pair of callbacks that frames a primitive value. Containers do not use it: they look
// at the kind of their holder instead.
enum class Role { Member, Element, Discriminator };

// Walks a value along its layout and leaves all punctuation to the callbacks and texts of the
// print format, so one walk serves several renderings. container visits the children, member
// frames one child and either recurses into container or hands a leaf to primitive. Write errors
// are not tested on the way; they stay in the save context for the caller to read.
class Printer {
public:
    // Keeps both pointers without owning them, so the context and the format must outlive the
    // printer.
    Printer(OVXXMLSaveContext *context, const DDS_PrintFormat *format) : c_(context), f_(format) {}

    void container(const OVXXCdrLayout *l, const void *values, DDS_Long indent) {
        // Starts afresh for each container and is shared by its children through a reference, so a
        // nested container does not disturb the separators of the outer one.
        bool needsSeparator = false;
        switch (OVXXCdrLayout_getKind(l)) {
            case OVXXCdrLayoutKind::Struct: {
                const std::uint32_t count = OVXXCdrLayout_getMemberCount(l);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(l, i);
                    member(m.type, m.name, i, objectOf(m, values), Role::Member, l, indent, needsSeparator);
                }
                return;
            }
            case OVXXCdrLayoutKind::Union: {
                const std::int64_t disc = OVXXCdrLayout_getDiscriminatorValue(l, values);
                // The discriminator value decides which branch is printed. A negative index means
                // that no branch matches, and then no branch is printed.
                const DDS_Long selected = OVXXCdrLayout_getSelectedCase(l, disc);
                const OVXXCdrLayoutMember d = OVXXCdrLayout_getDiscriminator(l);
                bool printDiscriminator = false;
                switch (f_->unionDiscriminatorMode) {
                    case DDS_PRINT_DISCRIMINATOR_ALWAYS:
                        printDiscriminator = true;
                        break;
                    case DDS_PRINT_DISCRIMINATOR_NEVER:
                        printDiscriminator = false;
                        break;
                    default:
                        // By default the discriminator is printed only where the branch does not
                        // reveal it: no branch selected, the default branch, or a label count
                        // other than 1. A branch with the single label 3 implies the value 3,
                        // while one with the labels 1 and 2 leaves it open, so the discriminator
                        // is written.
                        printDiscriminator =
                            selected < 0 || selected == OVXXCdrLayout_getDefaultIndex(l) ||
                            OVXXCdrLayout_getMember(l, static_cast<std::uint32_t>(selected)).labelCount != 1;
                        break;
                }
                if (printDiscriminator) {
                    // The union's own address is passed as the value, because the discriminator is
                    // read from the start of the object.
                    member(d.type, "discriminator", 0, values, Role::Discriminator, l, indent, needsSeparator);
                }
                if (selected >= 0) {
                    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(l, static_cast<std::uint32_t>(selected));
                    member(m.type, m.name, 0, objectOf(m, values), Role::Member, l, indent, needsSeparator);
                }
                return;
            }
            case OVXXCdrLayoutKind::Sequence:
            case OVXXCdrLayoutKind::Array: {
                const OVXXCdrLayout *e = OVXXCdrLayout_getElement(l);
                const bool sequence = OVXXCdrLayout_getKind(l) == OVXXCdrLayoutKind::Sequence;
                // The length is read through one sequence type whatever the elements are, which
                // relies on the sequence types sharing the place of that field. An array has no
                // stored length; its count comes from the layout.
                const std::uint32_t count =
                    sequence ? static_cast<std::uint32_t>(static_cast<const DDS_ShortSeq *>(values)->length)
                             : OVXXCdrLayout_getElementCount(l);
                for (std::uint32_t i = 0; i < count; ++i) {
                    // Array elements lie one after another, so with an element size of 8 the
                    // element 3 starts at byte 24. Sequence elements are found through the
                    // layout's own accessor.
                    const void *element = sequence ? OVXXCdrLayout_getSequenceElement(l, values, i)
                                                   : static_cast<const char *>(values) +
                                                         static_cast<std::size_t>(i) * OVXXCdrLayout_getSize(e);
                    member(e, nullptr, i, element, Role::Element, l, indent, needsSeparator);
                }
                return;
            }
            // Other kinds have no children. member sends them to primitive instead.
            default:
                return;
        }
    }

private:
    // Finds the value of a member: at its offset, or behind the pointer stored there. With an
    // offset of 16, an inline member is at values + 16, while a pointer member is wherever the
    // pointer at values + 16 leads. A null from here is what member prints as unset.
    static const void *objectOf(const OVXXCdrLayoutMember &m, const void *values) {
        const char *place = static_cast<const char *>(values) + m.offset;
        return m.pointer ? *reinterpret_cast<void *const *>(place) : place;
    }

    static bool isCollection(const OVXXCdrLayout *l) {
        const OVXXCdrLayoutKind k = OVXXCdrLayout_getKind(l);
        return k == OVXXCdrLayoutKind::Sequence || k == OVXXCdrLayoutKind::Array;
    }

    // Prints one child with its framing. The name is null for elements, which are identified by
    // index, and the index is of use only to the item callbacks.
    void member(const OVXXCdrLayout *type, const char *name, DDS_UnsignedLong index, const void *value, Role role,
                const OVXXCdrLayout *holder, DDS_Long indent, bool &needsSeparator) {
        // An absent optional member, or a union branch whose storage was
        // never made (its discriminator was written directly), prints as
        // unset rather than being read.
        if (value == nullptr) {
            f_->printUnsetOptionalMemberBeginning(f_, c_, name, indent);
            OVXXMLSaveContext_freeform(c_, "%s", f_->nullRepresentation);
            f_->printUnsetOptionalMemberEnding(f_, c_, name, indent);
            return;
        }
        // The first child that has a value only sets the flag; later ones write the separator
        // before themselves. Three elements thus get two separators, with none at the end.
        if (needsSeparator) {
            OVXXMLSaveContext_freeform(c_, "%s", f_->elementSeparator);
        }
        needsSeparator = true;
        if (DDS_DynamicData2_isContainerI(type)) {
            // Inside a sequence or array the item callbacks are used, which take an index; inside
            // a structure or union the named ones. The endings below repeat the same two choices,
            // so beginnings and endings stay paired.
            const bool inCollection = isCollection(holder);
            if (isCollection(type)) {
                inCollection ? f_->printArrayItemBeginning(f_, c_, index, indent)
                             : f_->printArrayBeginning(f_, c_, name, indent);
            } else {
                inCollection ? f_->printComplexItemBeginning(f_, c_, index, indent)
                             : f_->printComplexTypeBeginning(f_, c_, name, indent);
            }
            // The recursion starts here, one indent level deeper. Its depth follows the nesting of
            // the value.
            container(type, value, indent + 1);
            if (isCollection(type)) {
                inCollection ? f_->printArrayItemEnding(f_, c_, index, indent)
                             : f_->printArrayEnding(f_, c_, name, indent);
            } else {
                inCollection ? f_->printComplexItemEnding(f_, c_, index, indent)
                             : f_->printComplexTypeEnding(f_, c_, name, indent);
            }
            return;
        }
        switch (role) {
            case Role::Element:
                f_->printPrimitiveItemBeginning(f_, c_, index, indent);
                break;
            case Role::Discriminator:
                f_->printUnionDiscriminatorBeginning(f_, c_, indent);
                break;
            case Role::Member:
                f_->printPrimitiveTypeBeginning(f_, c_, name, indent);
                break;
        }
        // Writes the bare value; the role has chosen what goes before it and chooses the matching
        // ending after it.
        primitive(type, value);
        switch (role) {
            case Role::Element:
                f_->printPrimitiveItemEnding(f_, c_, index, indent);
                break;
            case Role::Discriminator:
                f_->printUnionDiscriminatorEnding(f_, c_, indent);
                break;
            case Role::Member:
                f_->printPrimitiveTypeEnding(f_, c_, name, indent);
                break;
        }
    }

    // Writes a floating-point value with the given number of significant digits. NaN and the
    // infinities are sorted out first, since their texts come from the format and not from printf.
    void real(double v, int precision) {
        if (std::isnan(v)) {
            OVXXMLSaveContext_freeform(c_, "%s", f_->nanRepresentation);
        } else if (std::isinf(v)) {
            // The sign goes inside the quotes of a quoted infinity text, so
            // that the text reads back as the same value.
            const char *text = f_->infRepresentation;
            // Positive infinity is the format's text as it is. For a negative one, a text that
            // begins with a quote has that quote rewritten before the sign: "Infinity" in quotes
            // becomes "-Infinity" in quotes, while a bare inf becomes -inf.
            if (v > 0) {
                OVXXMLSaveContext_freeform(c_, "%s", text);
            } else if (text[0] == '"') {
                OVXXMLSaveContext_freeform(c_, "\"-%s", text + 1);
            } else {
                OVXXMLSaveContext_freeform(c_, "-%s", text);
            }
        } else if (v == 0 && std::signbit(v)) {
            // "%g" writes "-0", which JSON reads as the integer 0.
            OVXXMLSaveContext_freeform(c_, "%s", "-0.0");
        } else {
            // "%g" drops trailing zeros and turns to an exponent for very large or small values,
            // so 2.5 is written as 2.5 even with 17 digits allowed.
            OVXXMLSaveContext_freeform(c_, "%.*g", precision, v);
        }
    }

    // Prints a leaf by its type code kind. p is the place where the value is stored; for strings
    // that place holds a pointer to the characters.
    void primitive(const OVXXCdrLayout *type, const void *p) {
        const DDS_TCKind kind = DDS_DynamicData2_kindOfLayoutI(type);
        // The argument serves only to give the type: its size decides how many bytes are copied.
        // Copying instead of dereferencing makes the read independent of the alignment of p.
        auto load = [p](auto v) {
            std::memcpy(&v, p, sizeof(v));
            return v;
        };
        switch (kind) {
            case DDS_TK_SHORT:
                OVXXMLSaveContext_freeform(c_, "%d", load(DDS_Short()));
                break;
            case DDS_TK_LONG:
                OVXXMLSaveContext_freeform(c_, "%d", load(DDS_Long()));
                break;
            case DDS_TK_INT8:
                OVXXMLSaveContext_freeform(c_, "%d", load(DDS_Int8()));
                break;
            case DDS_TK_USHORT:
                OVXXMLSaveContext_freeform(c_, "%u", load(DDS_UnsignedShort()));
                break;
            case DDS_TK_ULONG:
                OVXXMLSaveContext_freeform(c_, "%u", load(DDS_UnsignedLong()));
                break;
            case DDS_TK_UINT8:
                OVXXMLSaveContext_freeform(c_, "%u", load(DDS_UInt8()));
                break;
            case DDS_TK_OCTET:
                OVXXMLSaveContext_freeform(c_, "%d", load(DDS_Octet()));
                break;
            case DDS_TK_LONGLONG:
                OVXXMLSaveContext_freeform(c_, "%lld", static_cast<long long>(load(DDS_LongLong())));
                break;
            case DDS_TK_ULONGLONG:
                OVXXMLSaveContext_freeform(c_, "%llu", static_cast<unsigned long long>(load(DDS_UnsignedLongLong())));
                break;
            case DDS_TK_FLOAT:
                // Nine significant digits are enough to get the same IEEE single-precision value
                // back: 0.1f is written as 0.100000001.
                real(load(DDS_Float()), 9);
                break;
            case DDS_TK_DOUBLE:
                // A double needs 17 digits for the same guarantee, so 0.1 is written as
                // 0.10000000000000001.
                real(load(DDS_Double()), 17);
                break;
            case DDS_TK_LONGDOUBLE: {
                // Printed as raw bytes in memory order, 16 of them and so 32 hexadecimal digits.
                // Where the platform's type is shorter, the remaining bytes stay zero and the text
                // keeps its length.
                unsigned char bytes[16] = {};
                std::memcpy(bytes, p, sizeof(DDS_LongDouble) < 16 ? sizeof(DDS_LongDouble) : 16);
                OVXXMLSaveContext_freeform(c_, "%s", f_->hexadecimalOpeningDelimiter);
                for (unsigned char b : bytes) {
                    OVXXMLSaveContext_freeform(c_, "%.2x", b);
                }
                OVXXMLSaveContext_freeform(c_, "%s", f_->hexadecimalClosingDelimiter);
                break;
            }
            case DDS_TK_BOOLEAN:
                OVXXMLSaveContext_freeform(c_, "%s", load(DDS_Boolean()) != 0 ? "true" : "false");
                break;
            case DDS_TK_CHAR: {
                const char ch = load(DDS_Char());
                OVXXMLSaveContext_freeform(c_, "%s", f_->characterOpeningDelimiter);
                // A zero character leaves the delimiters with nothing between them.
                if (ch != 0) {
                    f_->printEscapedChar(f_, c_, ch);
                }
                OVXXMLSaveContext_freeform(c_, "%s", f_->characterClosingDelimiter);
                break;
            }
            case DDS_TK_WCHAR:
                OVXXMLSaveContext_freeform(c_, "%s", f_->characterOpeningDelimiter);
                f_->printEscapedWChar(f_, c_, load(DDS_Wchar()));
                OVXXMLSaveContext_freeform(c_, "%s", f_->characterClosingDelimiter);
                break;
            case DDS_TK_ENUM: {
                const DDS_Long v = load(DDS_Long());
                // Falls back to the number when names are turned off or when the value has no
                // enumerator, so a value unknown to the type still prints.
                const char *enumerator = f_->useEnumeratorNames ? enumeratorName(type, v) : nullptr;
                if (enumerator != nullptr) {
                    OVXXMLSaveContext_freeform(c_, "%s%s%s", f_->enumOpeningDelimiter, enumerator,
                                               f_->enumClosingDelimiter);
                } else {
                    OVXXMLSaveContext_freeform(c_, "%d", v);
                }
                break;
            }
            case DDS_TK_STRING: {
                // p is the address of the string pointer, hence the extra dereference. A null
                // string prints like an empty one, as a pair of delimiters.
                const char *s = *static_cast<char *const *>(p);
                OVXXMLSaveContext_freeform(c_, "%s", f_->stringOpeningDelimiter);
                if (s != nullptr) {
                    f_->printEscapedString(f_, c_, s);
                }
                OVXXMLSaveContext_freeform(c_, "%s", f_->stringClosingDelimiter);
                break;
            }
            case DDS_TK_WSTRING: {
                const DDS_Wchar *s = *static_cast<DDS_Wchar *const *>(p);
                OVXXMLSaveContext_freeform(c_, "%s", f_->stringOpeningDelimiter);
                if (s != nullptr) {
                    DDS_UnsignedLong n = 0;
                    // The wide escaping callback takes a length, so the characters up to the
                    // terminating zero are counted first; the zero is not included.
                    while (s[n] != 0) {
                        ++n;
                    }
                    f_->printEscapedWString(f_, c_, s, n);
                }
                OVXXMLSaveContext_freeform(c_, "%s", f_->stringClosingDelimiter);
                break;
            }
            default:
                break;
        }
    }

    // Looks a value up among the enumerators of the type code; NULL when there is none or the name
    // cannot be read. The label search gives an index, not a position equal to the value: with RED
    // = 10 and BLUE = 20, the value 20 gives index 1.
    static const char *enumeratorName(const OVXXCdrLayout *type, DDS_Long value) {
        const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(type);
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_Long index = DDS_TypeCode_find_member_by_label(tc, value, &ex);
        if (ex != DDS_TC_EXCEPTION_NONE || index < 0) {
            return nullptr;
        }
        const char *name = DDS_TypeCode_member_name(tc, static_cast<DDS_UnsignedLong>(index), &ex);
        return ex == DDS_TC_EXCEPTION_NONE ? name : nullptr;
    }

    // Collects the output and keeps its error state; printI reads that state after the walk.
    OVXXMLSaveContext *c_;
    const DDS_PrintFormat *f_;
};

}  // namespace

// The common end of the rendering calls. It refuses what cannot be walked, frames the top level,
// and runs a Printer between the two framing calls. Nothing is written to the context before the
// checks have passed.
DDS_ReturnCode_t DDS_DynamicData2_printI(const DDS_DynamicData2 *self, OVXXMLSaveContext *context,
                                         const DDS_PrintFormat *format) {
    const char *const method = "DDS_DynamicData2_printI";
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(context, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "saveContext") ||
        DDS_Argument_isMissingI(format, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "printFormat")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_refuseCdrI(self, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->layout == nullptr) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Tested here as well as in DDS_DynamicData_print, because the formatter calls pass their
    // indent on without looking at it.
    if (format->indent < 0) {
        DDS_DynamicDataLog_text(method, "%s: indent cannot be negative (%d)\n", method, format->indent);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Printer printer(context, format);
    const OVXXCdrLayoutKind kind = OVXXCdrLayout_getKind(self->layout);
    const bool collection = kind == OVXXCdrLayoutKind::Sequence || kind == OVXXCdrLayoutKind::Array;
    const char *name = DDS_TypeCode_name(OVXXCdrLayout_getTypeCode(self->layout), nullptr);
    // A top-level sequence or array is framed as an unnamed array whatever includeTopLevel says;
    // that setting counts only for structures and unions.
    if (collection) {
        format->printArrayBeginning(format, context, nullptr, format->topLevelIndent);
    } else if (format->includeTopLevel) {
        format->printTopLevelBeginning(format, context, name, format->topLevelIndent);
    }
    // The contents start at indent while the frame uses topLevelIndent, so the two can be set
    // apart in the format.
    printer.container(self->layout, self->values, format->indent);
    if (collection) {
        format->printArrayEnding(format, context, nullptr, format->topLevelIndent);
    } else if (format->includeTopLevel) {
        format->printTopLevelEnding(format, context, name, format->topLevelIndent);
    }
    // The error state is read once, after all output; this is where a failure during the walk
    // becomes a return code.
    return context->error != 0 ? DDS_RETCODE_ERROR : DDS_RETCODE_OK;
}

// ------------------------------------------------------------ formatter

namespace {

bool formatOfKind(DDS_PrintFormat *format, DDS_Long kind, DDS_Long indent) {
    // A kind other than XML or JSON is not refused but rendered in the default format.
    const DDS_PrintFormatKind chosen = kind == DDS_XML_PRINT_FORMAT || kind == DDS_JSON_PRINT_FORMAT
                                           ? static_cast<DDS_PrintFormatKind>(kind)
                                           : DDS_DEFAULT_PRINT_FORMAT;
    if (DDS_PrintFormat_initialize(format, chosen) != DDS_RETCODE_OK) {
        return false;
    }
    // Set after the initialization, which would otherwise decide the value. The sign is not
    // checked here.
    format->indent = indent;
    return true;
}

// Renders into the caller's buffer and reports the size needed. A null str asks for the size only;
// with a buffer, one that is too small gives DDS_RETCODE_OUT_OF_RESOURCES and the needed size in
// str_size.
DDS_ReturnCode_t renderToString(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                const DDS_PrintFormat *format, const char *method) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(str_size, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "str_size")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (format == nullptr || !DDS_PrintFormat_is_valid(format)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "print_format");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXXMLSaveContext context;
    // Without a buffer the capacity is 0 whatever str_size says, so the pass only measures.
    OVXXMLSaveContext_initialize(&context, str, str == nullptr ? 0 : *str_size);
    const DDS_ReturnCode_t rc = DDS_DynamicData2_printI(DDS_DynamicData2_ofI(self), &context, format);
    // Length and error are taken out before the context is finalized, and finalizing comes before
    // the first return so that no path skips it.
    const std::size_t produced = context.length;
    const bool failed = context.error != 0;
    OVXXMLSaveContext_finalize(&context);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (failed) {
        return DDS_RETCODE_ERROR;
    }
    // One more is needed for the terminating zero, so a length of 4294967295 is already too much:
    // adding 1 would wrap the 32-bit size to 0.
    if (produced >= UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s,
                                     "The output string length is greater than UINT_MAX");
        *str_size = UINT32_MAX;
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Counts the terminating zero: a text of 10 characters needs 11, and a buffer of 10 is
    // reported as too small.
    const auto needed = static_cast<DDS_UnsignedLong>(produced + 1);
    if (*str_size >= needed) {
        return DDS_RETCODE_OK;
    }
    *str_size = needed;
    return str == nullptr ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

// Builds a format for the kind and renders with it. The format lives on the stack, which is enough
// because the rendering ends before this returns.
DDS_ReturnCode_t renderKind(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size, DDS_Long indent,
                            DDS_Long kind, const char *method) {
    DDS_PrintFormat format;
    if (!formatOfKind(&format, kind, indent)) {
        return DDS_RETCODE_ERROR;
    }
    return renderToString(self, str, str_size, &format, method);
}

// Prints in two passes, one to measure and one to fill a buffer of that size. The file is written
// only after the whole text was rendered, so a failed rendering leaves no partial output in it.
DDS_ReturnCode_t printKind(const DDS_DynamicData *self, FILE *fp, DDS_Long indent, DDS_Long kind, const char *method) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(fp, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "fp")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Has to start at 0: renderToString stores the needed size only when it is larger than the
    // given one.
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t rc = renderKind(self, nullptr, &size, indent, kind, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    char *text = OVXOsapiHeap_allocateString(size);
    if (text == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "text");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The same arguments give the same text, so the measured size fits. The value must not change
    // between the two passes.
    rc = renderKind(self, text, &size, indent, kind, method);
    if (rc == DDS_RETCODE_OK && std::fputs(text, fp) < 0) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "Output failure");
        rc = DDS_RETCODE_ERROR;
    }
    // Reached after success, a failed second pass and a failed write alike, so the buffer is freed
    // on each of them.
    OVXOsapiHeap_freeString(text);
    return rc;
}

}  // namespace

// Appends to a save context of the caller, who also initializes and finalizes it. This is the way
// to place the output inside a larger text or to avoid the buffer of the string calls.
DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_params(const DDS_DynamicData *self, OVXXMLSaveContext *dst,
                                                         const DDS_PrintFormat *print_format) {
    const char *const method = "DDS_DynamicDataFormatter_print_w_params";
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(dst, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "dst")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (print_format == nullptr || !DDS_PrintFormat_is_valid(print_format)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "print_format");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DynamicData2_printI(DDS_DynamicData2_ofI(self), dst, print_format);
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format(const DDS_DynamicData *self, char *str,
                                                             DDS_UnsignedLong *str_size,
                                                             const DDS_PrintFormat *print_format) {
    return renderToString(self, str, str_size, print_format, "DDS_DynamicDataFormatter_to_string_w_format");
}

// To get a buffer of the right size, call once with a null str and *str_size at 0, allocate what
// comes back, and call again.
DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                                    DDS_Long indent) {
    return renderKind(self, str, str_size, indent, DDS_DEFAULT_PRINT_FORMAT, "DDS_DynamicDataFormatter_to_string");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_xml(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                                 DDS_Long indent) {
    return renderKind(self, str, str_size, indent, DDS_XML_PRINT_FORMAT, "DDS_DynamicDataFormatter_to_xml");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_to_json(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                                  DDS_Long indent) {
    return renderKind(self, str, str_size, indent, DDS_JSON_PRINT_FORMAT, "DDS_DynamicDataFormatter_to_json");
}

// The kind is a plain number here; values that formatOfKind does not know select the default
// format.
DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_kind(const DDS_DynamicData *self, char *str,
                                                                  DDS_UnsignedLong *str_size, DDS_Long indent,
                                                                  DDS_Long kind) {
    return renderKind(self, str, str_size, indent, kind, "DDS_DynamicDataFormatter_to_string_w_format_kind");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_format(const DDS_DynamicData *self, FILE *fp, DDS_Long indent,
                                                         DDS_Long kind) {
    return printKind(self, fp, indent, kind, "DDS_DynamicDataFormatter_print_w_format");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent) {
    return printKind(self, fp, indent, DDS_DEFAULT_PRINT_FORMAT, "DDS_DynamicDataFormatter_print");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_xml(const DDS_DynamicData *self, FILE *fp, DDS_Long indent) {
    return printKind(self, fp, indent, DDS_XML_PRINT_FORMAT, "DDS_DynamicDataFormatter_print_xml");
}

DDS_ReturnCode_t DDS_DynamicDataFormatter_print_json(const DDS_DynamicData *self, FILE *fp, DDS_Long indent) {
    return printKind(self, fp, indent, DDS_JSON_PRINT_FORMAT, "DDS_DynamicDataFormatter_print_json");
}

DDS_ReturnCode_t DDS_DynamicData_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent) {
    const char *const method = "DDS_DynamicData2_print";
    // Tested before self and fp, so a call with a negative indent and a null object reports the
    // indent.
    if (indent < 0) {
        DDS_DynamicDataLog_text(method, "%s: indent cannot be negative (%d)\n", method, indent);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return printKind(self, fp, indent, DDS_DEFAULT_PRINT_FORMAT, method);
}

// Takes the format from a property instead of a kind, so the indent and the other choices come
// from there. The rendering and the size protocol are those of renderToString.
DDS_ReturnCode_t DDS_DynamicData_to_string(const DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                           const DDS_PrintFormatProperty *property) {
    const char *const method = "DDS_DynamicData_to_string";
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(str_size, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "str_size") ||
        DDS_Argument_isMissingI(property, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PrintFormat format;
    // A property that cannot be turned into a format ends the call before str or str_size is
    // touched.
    if (DDS_PrintFormatProperty_to_print_format(property, &format) != DDS_RETCODE_OK) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "printFormat");
        return DDS_RETCODE_ERROR;
    }
    return renderToString(self, str, str_size, &format, method);
}
