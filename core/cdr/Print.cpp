// The value printers. Each line is built in a fixed buffer and written in
// one piece, so that lines of threads printing at once do not interleave
// and printing allocates nothing.
#include "core/cdr/Print.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dds_c/dds_c_log.h"

namespace {

// Extra levels waiting for the next line on this thread. OVXCdrType_printIndent adds to them; the
// constructor of Line takes them and sets them back to 0, so they shift one line and not those
// after it.
thread_local int t_pendingIndent = 0;

// The terminating zero counts, so a line holds at most 1023 characters.
constexpr std::size_t kLineCapacity = 1024;

// One line of text built in a fixed buffer (a long value is cut at its end)
// and written to the log output in one piece.
class Line {
public:
    // With 3 spaces per level, an indent of 1 and 2 pending levels give 9 spaces. The loop stops
    // at 1023 so that deep nesting cannot run past the buffer; a negative level writes no spaces.
    explicit Line(int indent) {
        int level = indent + t_pendingIndent;
        t_pendingIndent = 0;
        for (int i = 0; i < level * OVX_CDR_PRINT_INDENT_WIDTH && used_ < kLineCapacity - 1; ++i) {
            text_[used_++] = ' ';
        }
        text_[used_] = '\0';
    }
    // The format attribute counts the hidden object argument, so the format is argument 2.
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(text_ + used_, kLineCapacity - used_, format, ap);
        va_end(ap);
        if (n > 0) {
            // vsnprintf returns the length the whole text would need, not what it stored. With
            // used_ at 1000 and 50 characters to add, 23 fit and used_ becomes 1023, the place of
            // the terminating zero.
            used_ += static_cast<std::size_t>(n) < kLineCapacity - used_ ? static_cast<std::size_t>(n)
                                                                         : kLineCapacity - 1 - used_;
        }
    }
    void desc(const char *d) {
        if (d != nullptr) {
            add("%s: ", d);
        }
    }
    // The text goes out when the object is destroyed, so the end of a scope decides where its line
    // stands among the others.
    ~Line() {
        add("\n");
        OVXLogString_printWithParams(-1, OVX_LOG_BIT_LOCAL, DDS_LOG_MODULE_ID, __FILE__, __LINE__, nullptr, text_,
                                     used_);
    }

private:
    char text_[kLineCapacity];
    std::size_t used_ = 0;
};

template <typename Element>
void printElements(DDS_UnsignedLong count, OVXCdrTypePrintFunction print, const char *desc, int indent,
                   Element element) {
    {
        // The block ends the heading before the elements print; without it the heading would come
        // out after them. The heading also uses up the pending indentation.
        Line line(indent);
        line.add("%s:", desc != nullptr ? desc : "");
    }
    // The longest index, "[4294967295]", takes 12 characters and the terminating zero.
    char index[24];
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        std::snprintf(index, sizeof(index), "[%u]", static_cast<unsigned int>(i));
        print(element(i), index, indent + 1);
    }
}

}  // namespace

void OVXCdrType_printIndent(int indent) { t_pendingIndent += indent > 0 ? indent : 0; }

void OVXCdrType_printString(const char *value, const char *desc, int indent) {
    Line line(indent);
    line.desc(desc);
    if (value == nullptr) {
        line.add("NULL");
    } else {
        line.add("\"%s\"", value);
    }
}

void OVXCdrType_printOctet(const void *value, const char *desc, int indent) {
    Line line(indent);
    line.desc(desc);
    line.add("0x%02x", static_cast<unsigned int>(*static_cast<const DDS_Octet *>(value)));
}

void OVXCdrType_printLongLong(const void *value, const char *desc, int indent) {
    DDS_LongLong v;
    // Copied out, so the address need not be aligned for the type.
    std::memcpy(&v, value, sizeof(v));
    Line line(indent);
    line.desc(desc);
    line.add("%" PRId64, static_cast<int64_t>(v));
}

void OVXCdrType_printLong(const void *value, const char *desc, int indent) {
    DDS_Long v;
    std::memcpy(&v, value, sizeof(v));
    Line line(indent);
    line.desc(desc);
    line.add("%d", static_cast<int>(v));
}

void OVXCdrType_printUnsignedLong(const void *value, const char *desc, int indent) {
    DDS_UnsignedLong v;
    std::memcpy(&v, value, sizeof(v));
    Line line(indent);
    line.desc(desc);
    line.add("%u", static_cast<unsigned int>(v));
}

void OVXCdrType_printShort(const void *value, const char *desc, int indent) {
    DDS_Short v;
    std::memcpy(&v, value, sizeof(v));
    Line line(indent);
    line.desc(desc);
    line.add("%d", static_cast<int>(v));
}

void OVXCdrType_printBoolean(const void *value, const char *desc, int indent) {
    Line line(indent);
    line.desc(desc);
    line.add("%s", *static_cast<const DDS_Boolean *>(value) ? "true" : "false");
}

void OVXCdrType_printEnum(const void *value, const char *enumName, int indent) {
    OVXCdrType_printLong(value, enumName, indent);
}

int OVXCdrType_printPreamble(const void *value, const char *desc, int indent) {
    {
        Line line(indent);
        line.add("%s:", desc != nullptr ? desc : "");
    }
    if (value == nullptr) {
        Line line(indent + 1);
        line.add("NULL");
        return 0;
    }
    return 1;
}

void OVXCdrType_printLine(int indent, const char *format, ...) {
    Line line(indent);
    // Variable arguments cannot be handed on to add, so the text is formatted here first.
    char text[kLineCapacity];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n > 0) {
        // Passed through "%s" so that a percent sign in the finished text is not read as a format.
        line.add("%s", text);
    }
}

void OVXCdrType_printArray(const void *array, DDS_UnsignedLong count, DDS_UnsignedLong elementSize,
                           OVXCdrTypePrintFunction print, const char *desc, int indent) {
    const char *base = static_cast<const char *>(array);
    // The index is widened before the multiplication. Element 3 of size 8 lies 24 bytes in.
    printElements(count, print, desc, indent,
                  [&](DDS_UnsignedLong i) { return static_cast<const void *>(base + std::size_t(i) * elementSize); });
}

void OVXCdrType_printPointerArray(const void *const *array, DDS_UnsignedLong count, OVXCdrTypePrintFunction print,
                                  const char *desc, int indent) {
    // An entry goes to print as it stands, so print must accept null if the array can hold it.
    printElements(count, print, desc, indent, [&](DDS_UnsignedLong i) { return array[i]; });
}

namespace {
// Fits OVXCdrType_printString to the element printers' signature: value is the address of a string
// pointer. A null address prints as NULL, like a null string.
void printStringElement(const void *value, const char *desc, int indent) {
    OVXCdrType_printString(value != nullptr ? *static_cast<const char *const *>(value) : nullptr, desc, indent);
}
}  // namespace

void OVXCdrType_printStringArray(const char *const *array, DDS_UnsignedLong count, const char *desc, int indent) {
    OVXCdrType_printArray(array, count, sizeof(const char *), printStringElement, desc, indent);
}

void OVXCdrType_printStringPointerArray(const char *const *const *array, DDS_UnsignedLong count, const char *desc,
                                        int indent) {
    printElements(count, printStringElement, desc, indent,
                  [&](DDS_UnsignedLong i) { return static_cast<const void *>(array[i]); });
}
