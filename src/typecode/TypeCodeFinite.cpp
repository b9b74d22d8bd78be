// Whether a sample of a laid-out type can be made and read back. It must be
// finite: A member held by pointer
// lets a type name itself (a list node, a tree), and the layout accepts
// that; but a required pointer member is allocated with its holder, so a
// type that reaches itself only through required members would need an
// endless chain of objects to make one sample. And each union label, once
// stored in its discriminator, must select its own case: a label the
// discriminator cannot hold would leave the sample naming one case while
// holding another.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/cdr/Interpreter.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

class FinitenessCheck {
public:
    // Whether making an object of l makes an object of a type whose own
    // object is still being made: a required member (by value or by
    // pointer), an element of an array or the case a union starts with.
    bool endless(const OVXXCdrLayout *l) {
        if (l == nullptr || finite_.count(l) != 0) {
            return false;
        }
        if (std::find(open_.begin(), open_.end(), l) != open_.end()) {
            return true;
        }
        open_.push_back(l);
        bool result = false;
        switch (OVXXCdrLayout_getKind(l)) {
            case OVXXCdrLayoutKind::Array:
                result = OVXXCdrLayout_getElementCount(l) > 0 && endless(OVXXCdrLayout_getElement(l));
                break;
            case OVXXCdrLayoutKind::Struct:
                for (std::uint32_t i = 0; !result && i < OVXXCdrLayout_getMemberCount(l); ++i) {
                    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(l, i);
                    result = !m.optional && endless(m.type);
                }
                break;
            case OVXXCdrLayoutKind::Union: {
                // A new union starts on the first label of its cases.
                std::int64_t discriminator = 0;
                for (std::uint32_t i = 0; i < OVXXCdrLayout_getMemberCount(l); ++i) {
                    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(l, i);
                    if (m.labelCount > 0) {
                        discriminator = m.labels[0];
                        break;
                    }
                }
                const DDS_Long selected = OVXXCdrLayout_getSelectedCase(l, discriminator);
                result =
                    selected >= 0 && endless(OVXXCdrLayout_getMember(l, static_cast<std::uint32_t>(selected)).type);
                break;
            }
            default:
                break;
        }
        open_.pop_back();
        if (!result) {
            finite_.insert(l);
        }
        return result;
    }

private:
    std::vector<const OVXXCdrLayout *> open_;
    std::set<const OVXXCdrLayout *> finite_;
};

// The value a discriminator holds once label is stored in it: cut to its
// width and read back as its kind reads.
std::int64_t storedDiscriminator(const OVXXCdrLayout *d, DDS_Long label) {
    const std::uint32_t size = OVXXCdrLayout_getSize(d);
    const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(label));
    switch (OVXXCdrLayout_getPrimitiveKind(d)) {
        case DDS_TK_BOOLEAN:
            return (bits & 0xFF) != 0 ? 1 : 0;
        case DDS_TK_CHAR:
        case DDS_TK_INT8:
            return static_cast<std::int8_t>(bits & 0xFF);
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            return static_cast<std::int64_t>(bits & 0xFF);
        case DDS_TK_SHORT:
            return static_cast<std::int16_t>(bits & 0xFFFF);
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            return static_cast<std::int64_t>(bits & 0xFFFF);
        case DDS_TK_ULONG:
            return static_cast<std::int64_t>(bits & 0xFFFFFFFFu);
        default:
            return size >= 4 ? static_cast<std::int64_t>(label) : static_cast<std::int64_t>(bits);
    }
}

// Whether every union reachable from l selects, for each of its labels,
// the case of that label once the label is stored in its discriminator;
// *label receives the first that does not.
class UnionCheck {
public:
    const OVXXCdrLayout *firstUnsound(const OVXXCdrLayout *l, DDS_Long *label) {
        if (l == nullptr || !seen_.insert(l).second) {
            return nullptr;
        }
        switch (OVXXCdrLayout_getKind(l)) {
            case OVXXCdrLayoutKind::Sequence:
            case OVXXCdrLayoutKind::Array:
                return firstUnsound(OVXXCdrLayout_getElement(l), label);
            case OVXXCdrLayoutKind::Union: {
                const OVXXCdrLayout *d = OVXXCdrLayout_getDiscriminator(l).type;
                const DDS_Long defaultIndex = OVXXCdrLayout_getDefaultIndex(l);
                bool first = true;  // a new union starts on the first label
                for (std::uint32_t i = 0; i < OVXXCdrLayout_getMemberCount(l); ++i) {
                    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(l, i);
                    for (std::uint32_t j = 0; j < m.labelCount; ++j, first = false) {
                        // The default case's marker is no value, unless a new
                        // union stores it.
                        const bool marker =
                            m.labels[j] == DDS_TYPECODE_DEFAULT_CASE_LABEL && static_cast<DDS_Long>(i) == defaultIndex;
                        if ((!marker || first) &&
                            OVXXCdrLayout_getSelectedCase(l, storedDiscriminator(d, m.labels[j])) !=
                                static_cast<DDS_Long>(i)) {
                            *label = m.labels[j];
                            return l;
                        }
                    }
                }
                [[fallthrough]];
            }
            case OVXXCdrLayoutKind::Struct:
                for (std::uint32_t i = 0; i < OVXXCdrLayout_getMemberCount(l); ++i) {
                    if (const OVXXCdrLayout *found = firstUnsound(OVXXCdrLayout_getMember(l, i).type, label)) {
                        return found;
                    }
                }
                return nullptr;
            default:
                return nullptr;
        }
    }

private:
    std::set<const OVXXCdrLayout *> seen_;
};

}  // namespace

bool DDS_TypeCodeSupport_hasFiniteSampleI(const OVXXCdrInterpreterPrograms *programs, const char *method) {
    bool finite = false;
    const OVXXCdrLayout *unsound = nullptr;
    DDS_Long label = 0;
    try {
        FinitenessCheck check;
        finite = !check.endless(OVXXCdrInterpreterPrograms_getLayout(programs));
        UnionCheck unions;
        unsound = unions.firstUnsound(OVXXCdrInterpreterPrograms_getLayout(programs), &label);
    } catch (...) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "type check");
        return false;
    }
    if (!finite) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                  "type (a sample would hold itself without end through required members)");
        return false;
    }
    if (unsound != nullptr) {
        DDS_TypeCodeLog_exceptionParam(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                       "union label %d selects another case once stored in its discriminator",
                                       static_cast<int>(label));
        return false;
    }
    return true;
}
