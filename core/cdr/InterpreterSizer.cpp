// Sizes: the largest and the smallest serialized sample of a type, walked
// as the encoder would write it.
#include <algorithm>
#include <vector>

#include "core/cdr/InterpreterImpl.h"

namespace ddscdrinterp {

namespace {

// Walks a type as the encoder would, counting the largest or the smallest
// sample; positions in 64 bits so that no product wraps.
class Sizer {
public:
    // start moves the position but not the alignment origin. From start 4, a plain 8-byte value
    // ends at 16 in XCDR1, which aligns it to 8, and at 12 in XCDR2, which aligns it to 4.
    Sizer(bool xcdr2, bool maximum, Mode mode, std::uint64_t start)
        : xcdr2_(xcdr2), maximum_(maximum), mode_(mode), pos_(start) {}

    bool overflow() const { return overflow_; }
    // Holds a usable size only when overflow() is false, since the walk stops early after an
    // overflow.
    std::uint64_t position() const { return pos_; }

    void value(const Layout *l) {
        if (overflow_) {
            return;
        }
        // path_ holds the types now being walked, so meeting one again means recursion. For the
        // smallest sample the repeated type simply adds nothing.
        if (std::find(path_.begin(), path_.end(), l) != path_.end()) {
            overflow_ = overflow_ || maximum_;  // a recursive type has no bound
            return;
        }
        path_.push_back(l);
        if (dheader(l)) {
            word();
        }
        body(l);
        // Taking the type off again lets two sibling members share a type without passing for
        // recursion.
        path_.pop_back();
        if (pos_ > OVXXCDR_MAX_SERIALIZED_SIZE) {
            overflow_ = true;
        }
    }

private:
    // Tells whether a 4-byte length word precedes the value. That happens only in XCDR2 outside
    // plain mode, for sequences and arrays whose elements aren't plain and for structs and unions
    // that aren't final.
    bool dheader(const Layout *l) const {
        if (!xcdr2_ || mode_.plain) {
            return false;
        }
        if (l->kind == LayoutKind::Sequence || l->kind == LayoutKind::Array) {
            return !isPlainElement(l->element);
        }
        return (l->kind == LayoutKind::Struct || l->kind == LayoutKind::Union) &&
               l->extensibility != DDS_FINAL_EXTENSIBILITY;
    }
    void alignTo(std::uint64_t n) {
        // XCDR2 aligns to at most 4 and XCDR1 to at most 8: at position 12 an 8-byte value stays
        // at 12 in the first and moves to 16 in the second.
        const std::uint64_t cap = xcdr2_ ? 4 : 8;
        pos_ = origin_ + alignUp(pos_ - origin_, std::min(n, cap));
    }
    void add(std::uint64_t n) { pos_ += n; }
    void word() {
        alignTo(4);
        add(4);
    }

    void repeat(const Layout *e, std::uint64_t count) {
        if (count == 0) {
            return;
        }
        // Plain elements follow one another without gaps, so one alignment and one product do:
        // three 4-byte elements from position 5 start at 8 and end at 20. Other elements are
        // walked singly, because their padding depends on where they start.
        if (isPlainElement(e)) {
            alignTo(e->wireSize);
            add(count * e->wireSize);
            return;
        }
        for (std::uint64_t i = 0; i < count && !overflow_; ++i) {
            value(e);
        }
    }

    void body(const Layout *l) {
        switch (l->kind) {
            case LayoutKind::Primitive:
            case LayoutKind::Enum:
                alignTo(l->wireSize);
                add(l->wireSize);
                return;
            case LayoutKind::String:
            case LayoutKind::Wstring: {
                word();
                const std::uint64_t unit = l->kind == LayoutKind::String ? 1 : 2;
                // A string ends with one NUL octet in both encodings, a wide string with a 2-octet
                // one in XCDR1 only. At most, a string of bound 10 takes 4 + 10 + 1 = 15 octets,
                // and such a wide string 26 in XCDR1 and 24 in XCDR2.
                const std::uint64_t terminator = (l->kind == LayoutKind::String || !xcdr2_) ? unit : 0;
                if (!maximum_) {
                    add(terminator);
                    return;
                }
                if (l->bound == kUnbounded) {
                    overflow_ = true;
                    return;
                }
                add(unit * l->bound + terminator);
                return;
            }
            case LayoutKind::Sequence:
                word();
                // The smallest sequence is empty and consists of its count alone.
                if (!maximum_) {
                    return;
                }
                if (l->bound == kUnbounded) {
                    overflow_ = true;
                    return;
                }
                repeat(l->element, l->bound);
                return;
            case LayoutKind::Array:
                repeat(l->element, l->count);
                return;
            case LayoutKind::Struct:
                aggregate(l);
                return;
            case LayoutKind::Union:
                unionBody(l);
                return;
        }
    }

    bool mutableFraming(const Layout *l) const { return !mode_.plain && l->extensibility == DDS_MUTABLE_EXTENSIBILITY; }

    // One member with whatever frames it.
    void member(const Layout *holder, const LayoutMember &m) {
        if (mutableFraming(holder)) {
            // In a mutable type an absent optional member leaves no trace, not even a header.
            if (m.optional && !maximum_) {
                return;
            }
            alignTo(4);
            if (xcdr2_) {
                // The 4-octet header suffices when its length code can express the size, as for a
                // plain value of up to 8 octets; otherwise a length word follows, which makes 8.
                add(isPlainElement(m.type) && m.type->wireSize <= 8 && !m.optional ? 4 : 8);
                value(m.type);
                return;
            }
            parameter(m, true);
            return;
        }
        if (m.optional && !mode_.plain) {
            // Outside mutable types an absent optional member still costs something: one presence
            // octet in XCDR2, an empty parameter header in XCDR1.
            if (xcdr2_) {
                add(1);
                if (maximum_) {
                    value(m.type);
                }
                return;
            }
            alignTo(4);
            parameter(m, maximum_);
            return;
        }
        value(m.type);
    }

    // An XCDR1 parameter: the short header when the id and the content's
    // largest size fit it, else the extended one; the content restarts the
    // alignment origin.
    void parameter(const LayoutMember &m, bool withContent) {
        std::uint64_t content = 0;
        if (withContent) {
            // A second Sizer starting at 0 gives the content its own alignment origin. It takes
            // over the path, so recursion through a parameter is still noticed.
            Sizer inner(xcdr2_, maximum_, mode_, 0);
            inner.path_ = path_;
            inner.value(m.type);
            if (inner.overflow_) {
                overflow_ = true;
                return;
            }
            content = inner.pos_;
        }
        // With id 5 and 100 octets of content the total is 4 + 100; with id 0x4000 the same
        // content takes 12 + 100.
        add(m.id >= 0x3F00 || content > 0xFFFF ? 12 : 4);
        add(content);
    }

    void aggregate(const Layout *l) {
        for (const auto &m : l->members) {
            if (visits(l, m, mode_)) {
                member(l, m);
            }
        }
        // An XCDR1 parameter list closes with a 4-octet end marker.
        if (mutableFraming(l) && !xcdr2_) {
            alignTo(4);
            add(4);
        }
    }

    void unionBody(const Layout *l) {
        if (mutableFraming(l)) {
            alignTo(4);
            if (xcdr2_) {
                add(4);
                value(l->discriminator.type);
            } else {
                parameter(l->discriminator, true);
            }
        } else {
            value(l->discriminator.type);
        }
        const std::uint64_t start = pos_;
        std::uint64_t chosen = start;
        bool any = false;
        for (const auto &m : l->members) {
            // The cases exclude one another, so each is measured from the same start.
            pos_ = start;
            member(l, m);
            if (overflow_) {
                return;
            }
            // The first case is taken as it is, since comparing it with start would let start win
            // the minimum. Cases that end at 5 and 16 give 16 as the largest and 5 as the
            // smallest.
            chosen = !any ? pos_ : maximum_ ? std::max(chosen, pos_) : std::min(chosen, pos_);
            any = true;
        }
        if (!maximum_ && l->defaultIndex < 0) {
            chosen = start;  // a discriminator no label selects carries no case
        }
        pos_ = any ? chosen : start;
        if (mutableFraming(l) && !xcdr2_) {
            alignTo(4);
            add(4);
        }
    }

    bool xcdr2_;
    bool maximum_;
    Mode mode_;
    std::uint64_t pos_;
    std::uint64_t origin_ = 0;
    bool overflow_ = false;
    std::vector<const Layout *> path_;
};

}  // namespace

// The extent's position is where the value ends, with start included, so the caller subtracts
// start to get a length.
Extent measureValue(bool xcdr2, bool maximum, Mode mode, std::uint64_t start, const Layout *l) {
    Sizer sizer(xcdr2, maximum, mode, start);
    sizer.value(l);
    return Extent{sizer.position(), sizer.overflow()};
}

}  // namespace ddscdrinterp
