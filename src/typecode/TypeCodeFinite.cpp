// Whether a sample of a laid-out type is finite. A member held by pointer
// lets a type name itself (a list node, a tree), and the layout accepts
// that; but a required pointer member is allocated with its holder, so a
// type that reaches itself only through required members would need an
// endless chain of objects to make one sample.
#include <algorithm>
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
            result = selected >= 0 &&
                     endless(OVXXCdrLayout_getMember(l, static_cast<std::uint32_t>(selected)).type);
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

}  // namespace

bool DDS_TypeCodeSupport_hasFiniteSampleI(const OVXXCdrInterpreterPrograms *programs, const char *method) {
    bool finite = false;
    try {
        FinitenessCheck check;
        finite = !check.endless(OVXXCdrInterpreterPrograms_getLayout(programs));
    } catch (...) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "type check");
        return false;
    }
    if (!finite) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                  "type (a sample would hold itself without end through required members)");
    }
    return finite;
}
