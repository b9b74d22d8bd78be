// Print formats: the three operation tables (DEFAULT, XML, JSON), their
// construction from the user-facing property, and the escapers.
#include "dds_c/dds_c_print_format.h"

#include <array>
#include <cstdarg>

#include "core/osapi/Heap.h"
#include "core/osapi/Utf.h"
#include "dds_c/dds_c_xml_helper.h"

namespace {

// Produces printed data in one of three styles by filling a DDS_PrintFormat with functions,
// delimiters and settings. A format is copied from a constant table by DDS_PrintFormat_initialize,
// either directly, through DDS_PrintFormat_new or from a user property that then adjusts it. Its
// operations write to an XML save context through put, and indent and escape through the slots of
// the format they are given, so a replaced slot takes effect in the others too. The tables are
// constants and are never modified, and a format owns none of the strings it points to.
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

using Format = DDS_PrintFormat;
using Context = OVXXMLSaveContext;

// Declared apart from the definition because GCC does not accept the attribute on a definition. It
// lets the compiler check each call's arguments against its format string.
void put(Context *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
void put(Context *context, const char *format, ...) {
    // Without a context the output is dropped silently, which spares every operation its own test.
    if (context == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    OVXXMLSaveContext_freeform_v(context, format, ap);
    va_end(ap);
}

// Every operation indents through the format's own slot, so a format whose
// slots come from different families stays consistent.
void indent(const Format *f, Context *c, DDS_Long level) { f->printIndent(f, c, level); }
// In compact output this is an empty string, so operations can write it unconditionally and the
// line breaks vanish.
const char *nl(const Format *f) { return f->newlineRepresentation; }
// A missing name is written as an empty one rather than handed to printf.
const char *text(const char *name) { return name != nullptr ? name : ""; }

// ---- Escape tables ------------------------------------------------------

// Windows-1252 code points of the bytes 0x80 to 0x9F; the five bytes it
// leaves undefined keep their own value, as every other byte does.
constexpr std::array<DDS_UnsignedShort, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// For example 0x80 maps to 0x20AC, while 0x41 and 0xE9 map to themselves.
constexpr DDS_UnsignedShort codePointOfByte(unsigned b) {
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<DDS_UnsignedShort>(b);
}

using Entry = std::array<char, 12>;

// prefix, four uppercase hexadecimal digits, suffix.
constexpr std::array<Entry, 256> makeTable(const char *prefix, const char *suffix) {
    // Entries start out zeroed, which leaves each text null-terminated. The longest, such as
    // "&#x20AC;", takes 8 of the 12 characters. As the tables are built at compile time, a prefix
    // or suffix that overran an entry would not compile.
    std::array<Entry, 256> table{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
        Entry e{};
        std::size_t n = 0;
        for (const char *p = prefix; *p != '\0'; ++p) {
            e[n++] = *p;
        }
        const unsigned cp = codePointOfByte(b);
        // The shifts 12, 8, 4 and 0 take the highest digit first, so 0x20AC gives 2, 0, A, C.
        // Small values keep their leading zeros: 0x07 gives 0007.
        for (int shift = 12; shift >= 0; shift -= 4) {
            e[n++] = digits[(cp >> shift) & 0xFu];
        }
        for (const char *p = suffix; *p != '\0'; ++p) {
            e[n++] = *p;
        }
        table[b] = e;
    }
    return table;
}

// These arrays hold the characters themselves. The exported tables further down only point into
// them, so they need to live as long as the program.
constexpr std::array<Entry, 256> kDefaultText = makeTable("\\u", "");
constexpr std::array<Entry, 256> kXmlText = makeTable("&#x", ";");

}  // namespace

// Lists the pointers to the 16 entries from h * 16 on: row 8 covers the bytes 0x80 to 0x8F. Since
// h is pasted into the index without parentheses, it has to be a plain literal.
#define DDS_PF_ROW(T, h)                                                                                              \
    T[h * 16 + 0].data(), T[h * 16 + 1].data(), T[h * 16 + 2].data(), T[h * 16 + 3].data(), T[h * 16 + 4].data(),     \
        T[h * 16 + 5].data(), T[h * 16 + 6].data(), T[h * 16 + 7].data(), T[h * 16 + 8].data(), T[h * 16 + 9].data(), \
        T[h * 16 + 10].data(), T[h * 16 + 11].data(), T[h * 16 + 12].data(), T[h * 16 + 13].data(),                   \
        T[h * 16 + 14].data(), T[h * 16 + 15].data()
// Sixteen rows of sixteen pointers make the 256 entries, in byte order. The initializer is
// constant, so the exported tables are ready before any code runs that is executed during static
// initialization.
#define DDS_PF_TABLE(T)                                                                                             \
    {                                                                                                               \
        DDS_PF_ROW(T, 0), DDS_PF_ROW(T, 1), DDS_PF_ROW(T, 2), DDS_PF_ROW(T, 3), DDS_PF_ROW(T, 4), DDS_PF_ROW(T, 5), \
            DDS_PF_ROW(T, 6), DDS_PF_ROW(T, 7), DDS_PF_ROW(T, 8), DDS_PF_ROW(T, 9), DDS_PF_ROW(T, 10),              \
            DDS_PF_ROW(T, 11), DDS_PF_ROW(T, 12), DDS_PF_ROW(T, 13), DDS_PF_ROW(T, 14), DDS_PF_ROW(T, 15)           \
    }

extern "C" {
// Indexed by the byte as an unsigned value. Each byte has an entry, even those that escapeChar
// writes in another way.
const char *const DDS_PrintFormatDefault_ANSI_UTF_LOOKUP[256] = DDS_PF_TABLE(kDefaultText);
const char *const DDS_PrintFormatXML_ANSI_UTF_LOOKUP[256] = DDS_PF_TABLE(kXmlText);

const DDS_PrintFormatProperty DDS_PRINT_FORMAT_PROPERTY_DEFAULT = {DDS_DEFAULT_PRINT_FORMAT, DDS_BOOLEAN_TRUE,
                                                                   DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
}

#undef DDS_PF_TABLE
#undef DDS_PF_ROW

namespace {

// ---- Escapers ----------------------------------------------------------

struct Escape {
    unsigned char byte;
    const char *text;
};

// The bytes that a family writes as something other than themselves (below
// 0x80), and the table for every other control or high byte.
constexpr Escape kDefaultEscapes[] = {{0x08, "\\b"}, {0x09, "\\t"},  {0x0A, "\\n"}, {0x0C, "\\f"},
                                      {0x0D, "\\r"}, {0x22, "\\\""}, {0x5C, "\\\\"}};
// Line breaks and tabs are not listed, so in XML they take the numeric form from the lookup table:
// 0x0A becomes "&#x000A;". The DEFAULT list gives them short forms such as "\n".
constexpr Escape kXmlEscapes[] = {{0x22, "&quot;"}, {0x26, "&amp;"}, {0x27, "&apos;"}, {0x3C, "&lt;"}, {0x3E, "&gt;"}};

// The family's short escapes come first, then the printable range, then the numeric form from the
// table. The order matters: a quote or a backslash is printable too and would otherwise go out
// unescaped.
template <std::size_t N>
void escapeChar(Context *c, char ch, const Escape (&escapes)[N], const char *const *lookup) {
    // Where char is signed, a byte such as 0xE9 is negative and would index before the start of
    // the table.
    const auto b = static_cast<unsigned char>(ch);
    for (const Escape &e : escapes) {
        if (e.byte == b) {
            put(c, "%s", e.text);
            return;
        }
    }
    // The range includes 0x7F, which is written as itself.
    if (b >= 0x20 && b <= 0x7F) {
        put(c, "%c", ch);
    } else {
        put(c, "%s", lookup[b]);
    }
}

// Walks a UTF-8 string: ASCII bytes through the format's own char slot,
// valid sequences as code-point escapes, invalid bytes as U+FFFD.
void escapeUtf8(const Format *f, Context *c, const char *s, bool xml) {
    if (s == nullptr) {
        return;
    }
    while (*s != '\0') {
        const auto b = static_cast<unsigned char>(*s);
        if (b < 0x80) {
            // Going through the slot applies the format's own rules for quotes, markup and control
            // characters, including those of a replaced operation.
            f->printEscapedChar(f, c, *s);
            ++s;
            continue;
        }
        DDS_UnsignedLong cp = 0;
        // The decoder is called only on a sequence that has passed validation. A failure of either
        // step ends as a length of 0 or less and is treated as an invalid byte.
        const int length =
            OVXOsapiUtility_stringUtf8ValidateChar(s) > 0 ? OVXOsapiUtility_stringUtf8ToCodepoint(&cp, s) : 0;
        if (length <= 0) {
            put(c, "%s", xml ? "&#xFFFD;" : "\\uFFFD");
            // Skips a single byte, so reading resumes at the next possible start of a character.
            // Several invalid bytes in a row give one replacement character each.
            ++s;
            continue;
        }
        s += length;
        // XML takes a code point of any size in one reference, with at least four digits: U+00E9
        // gives "&#x00E9;" and U+1F600 gives "&#x1F600;".
        if (xml) {
            put(c, "&#x%.4lX;", static_cast<unsigned long>(cp));
        } else if (cp <= 0xFFFFu) {
            put(c, "\\u%.4hX", static_cast<unsigned short>(cp));
        } else {
            DDS_UnsignedShort high = 0;
            DDS_UnsignedShort low = 0;
            OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, cp);
            put(c, "\\u%.4hX\\u%.4hX", static_cast<unsigned short>(high), static_cast<unsigned short>(low));
        }
    }
}

// Treats the character as one 16-bit unit and ignores higher bits. Units up to 0x7F take the
// format's character slot, so a wide quote is escaped like a narrow one. A surrogate pair is
// written as two separate escapes and is not joined. The format string is supplied by the family
// and must take one unsigned short.
void escapeWChar(const Format *f, Context *c, DDS_UnsignedLong wc, const char *format) {
    const auto unit = static_cast<unsigned short>(wc & 0xFFFFu);
    if (unit <= 0x7F) {
        f->printEscapedChar(f, c, static_cast<char>(unit));
    } else {
        put(c, format, unit);
    }
}

void escapeWString(const Format *f, Context *c, const DDS_Wchar *units, DDS_UnsignedLong length) {
    // The length alone ends the loop, so a zero unit inside the string is printed like any other.
    // Null units print nothing, whatever the length says.
    for (DDS_UnsignedLong i = 0; units != nullptr && i < length; ++i) {
        f->printEscapedWChar(f, c, units[i]);
    }
}

}  // namespace

// ---- DEFAULT family ------------------------------------------------------

extern "C" {

// This style has no enclosing element: both top-level operations write nothing, and the table uses
// them for top-level arrays as well.
DDS_C_API void DDS_PrintFormatDefault_printTopLevelBeginning(const Format *, Context *, const char *, DDS_Long) {}
DDS_C_API void DDS_PrintFormatDefault_printTopLevelEnding(const Format *, Context *, const char *, DDS_Long) {}

DDS_C_API void DDS_PrintFormatDefault_printComplexTypeBeginning(const Format *f, Context *c, const char *name,
                                                                DDS_Long level) {
    // Without a name the heading and its indentation are left out altogether, so no blank line
    // appears.
    if (name == nullptr) {
        return;
    }
    indent(f, c, level);
    put(c, "%s: %s", name, nl(f));
}

// Nothing to close: nesting shows in the indentation alone.
DDS_C_API void DDS_PrintFormatDefault_printComplexTypeEnding(const Format *, Context *, const char *, DDS_Long) {}

// Leaves the line open for the value, and the matching ending writes the line break. A missing
// name still gives the indentation and ": ", unlike for a complex type.
DDS_C_API void DDS_PrintFormatDefault_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name,
                                                                  DDS_Long level) {
    indent(f, c, level);
    put(c, "%s: ", text(name));
}

DDS_C_API void DDS_PrintFormatDefault_printPrimitiveTypeEnding(const Format *f, Context *c, const char *, DDS_Long) {
    put(c, "%s", nl(f));
}

DDS_C_API void DDS_PrintFormatDefault_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *name,
                                                                        DDS_UnsignedLong index, DDS_Long level) {
    indent(f, c, level);
    // With index 2, an item named point is headed "[point 2]: " and one without a name "[2]: ".
    if (name == nullptr) {
        put(c, "[%u]: %s", static_cast<unsigned>(index), nl(f));
    } else {
        put(c, "[%s %u]: %s", name, static_cast<unsigned>(index), nl(f));
    }
}

DDS_C_API void DDS_PrintFormatDefault_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index,
                                                                DDS_Long level) {
    indent(f, c, level);
    put(c, "[%u]: %s", static_cast<unsigned>(index), nl(f));
}

DDS_C_API void DDS_PrintFormatDefault_printComplexItemWithNameEnding(const Format *, Context *, const char *,
                                                                     DDS_UnsignedLong, DDS_Long) {}
DDS_C_API void DDS_PrintFormatDefault_printComplexItemEnding(const Format *, Context *, DDS_UnsignedLong, DDS_Long) {}

DDS_C_API void DDS_PrintFormatDefault_printPrimitiveItemBeginning(const Format *f, Context *c, DDS_UnsignedLong index,
                                                                  DDS_Long level) {
    indent(f, c, level);
    put(c, "[%u]: ", static_cast<unsigned>(index));
}

DDS_C_API void DDS_PrintFormatDefault_printPrimitiveItemEnding(const Format *f, Context *c, DDS_UnsignedLong,
                                                               DDS_Long) {
    put(c, "%s", nl(f));
}

DDS_C_API void DDS_PrintFormatDefault_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level) {
    indent(f, c, level);
    put(c, "_d: ");
}

DDS_C_API void DDS_PrintFormatDefault_printUnionDiscriminatorEnding(const Format *f, Context *c, DDS_Long) {
    put(c, "%s", nl(f));
}

// Writes one indentRepresentation per level and does not look at the format's indent field. With
// the tables' three spaces, level 2 gives six. A count of zero or less writes nothing. All three
// tables use this function.
DDS_C_API void DDS_PrintFormatDefault_printIndent(const Format *f, Context *c, DDS_Long count) {
    for (DDS_Long i = 0; i < count; ++i) {
        put(c, "%s", f->indentRepresentation);
    }
}

// Serves the JSON table as well, so changing these escapes changes both styles.
DDS_C_API void DDS_PrintFormatDefault_printEscapedChar(const Format *, Context *c, char ch) {
    escapeChar(c, ch, kDefaultEscapes, DDS_PrintFormatDefault_ANSI_UTF_LOOKUP);
}

// Writes the text as it stands, without escaping quotes, control characters or high bytes, unlike
// this family's wide strings and the strings of XML and JSON. Passing it as an argument to "%s"
// keeps percent signs in the data from being read as a format.
DDS_C_API void DDS_PrintFormatDefault_printEscapedString(const Format *, Context *c, const char *s) {
    if (s != nullptr && *s != '\0') {
        put(c, "%s", s);
    }
}

DDS_C_API void DDS_PrintFormatDefault_printEscapedWChar(const Format *f, Context *c, DDS_UnsignedLong wc) {
    escapeWChar(f, c, wc, "\\u%.4hX");
}

DDS_C_API void DDS_PrintFormatDefault_printEscapedWString(const Format *f, Context *c, const DDS_Wchar *units,
                                                          DDS_UnsignedLong length) {
    escapeWString(f, c, units, length);
}

// ---- XML family ----------------------------------------------------------

DDS_C_API void DDS_PrintFormatXML_printTopLevelBeginning(const Format *f, Context *c, const char *name,
                                                         DDS_Long level) {
    indent(f, c, level);
    put(c, "<%s>%s", text(name), nl(f));
}

// Indented to the level it is given, so the closing tag lines up with its opening tag when both
// calls get the same level.
DDS_C_API void DDS_PrintFormatXML_printTopLevelEnding(const Format *f, Context *c, const char *name, DDS_Long level) {
    indent(f, c, level);
    put(c, "</%s>%s", text(name), nl(f));
}

DDS_C_API void DDS_PrintFormatXML_printComplexTypeBeginning(const Format *f, Context *c, const char *name,
                                                            DDS_Long level) {
    // The ending makes the same test, so the tags stay balanced as long as both calls get the same
    // name, or both get null.
    if (name != nullptr) {
        DDS_PrintFormatXML_printTopLevelBeginning(f, c, name, level);
    }
}

DDS_C_API void DDS_PrintFormatXML_printComplexTypeEnding(const Format *f, Context *c, const char *name,
                                                         DDS_Long level) {
    if (name != nullptr) {
        DDS_PrintFormatXML_printTopLevelEnding(f, c, name, level);
    }
}

// The value and the closing tag follow on the same line, which is why no line break is written
// here and the ending does not indent.
DDS_C_API void DDS_PrintFormatXML_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name,
                                                              DDS_Long level) {
    indent(f, c, level);
    put(c, "<%s>", text(name));
}

DDS_C_API void DDS_PrintFormatXML_printPrimitiveTypeEnding(const Format *f, Context *c, const char *name, DDS_Long) {
    put(c, "</%s>%s", text(name), nl(f));
}

// The element's tag is the name itself and the index is not written. An item printed through the
// operation without a name gets the tag "item" instead.
DDS_C_API void DDS_PrintFormatXML_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *name,
                                                                    DDS_UnsignedLong, DDS_Long level) {
    DDS_PrintFormatXML_printTopLevelBeginning(f, c, name, level);
}

DDS_C_API void DDS_PrintFormatXML_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong,
                                                            DDS_Long level) {
    indent(f, c, level);
    put(c, "<item>%s", nl(f));
}

DDS_C_API void DDS_PrintFormatXML_printComplexItemWithNameEnding(const Format *f, Context *c, const char *name,
                                                                 DDS_UnsignedLong, DDS_Long level) {
    DDS_PrintFormatXML_printTopLevelEnding(f, c, name, level);
}

DDS_C_API void DDS_PrintFormatXML_printComplexItemEnding(const Format *f, Context *c, DDS_UnsignedLong,
                                                         DDS_Long level) {
    indent(f, c, level);
    put(c, "</item>%s", nl(f));
}

DDS_C_API void DDS_PrintFormatXML_printPrimitiveItemBeginning(const Format *f, Context *c, DDS_UnsignedLong,
                                                              DDS_Long level) {
    // Kept on one line like a primitive member: an item with the value 5 reads "<item>5</item>".
    indent(f, c, level);
    put(c, "<item>");
}

DDS_C_API void DDS_PrintFormatXML_printPrimitiveItemEnding(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long) {
    put(c, "</item>%s", nl(f));
}

DDS_C_API void DDS_PrintFormatXML_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level) {
    indent(f, c, level);
    put(c, "<d>");
}

DDS_C_API void DDS_PrintFormatXML_printUnionDiscriminatorEnding(const Format *f, Context *c, DDS_Long) {
    put(c, "</d>%s", nl(f));
}

// An unset member leaves no trace in XML through these two operations, whereas the DEFAULT table
// writes its name and a line break.
DDS_C_API void DDS_PrintFormatXML_printUnsetOptionalMemberBeginning(const Format *, Context *, const char *, DDS_Long) {
}
DDS_C_API void DDS_PrintFormatXML_printUnsetOptionalMemberEnding(const Format *, Context *, const char *, DDS_Long) {}

DDS_C_API void DDS_PrintFormatXML_printEscapedChar(const Format *, Context *c, char ch) {
    escapeChar(c, ch, kXmlEscapes, DDS_PrintFormatXML_ANSI_UTF_LOOKUP);
}

// High bytes are read as UTF-8 here, not through the single-byte table that printEscapedChar uses.
// The two bytes 0xC3 0xA9 give one reference, "&#x00E9;", not two.
DDS_C_API void DDS_PrintFormatXML_printEscapedString(const Format *f, Context *c, const char *s) {
    escapeUtf8(f, c, s, true);
}

// Only units above 0x7F use this pattern; a wide "<" comes out as "&lt;" through the character
// slot.
DDS_C_API void DDS_PrintFormatXML_printEscapedWChar(const Format *f, Context *c, DDS_UnsignedLong wc) {
    escapeWChar(f, c, wc, "&#x%.4hX;");
}

DDS_C_API void DDS_PrintFormatXML_printEscapedWString(const Format *f, Context *c, const DDS_Wchar *units,
                                                      DDS_UnsignedLong length) {
    escapeWString(f, c, units, length);
}

// ---- JSON family ---------------------------------------------------------

DDS_C_API void DDS_PrintFormatJSON_printTopLevelBeginning(const Format *, Context *c, const char *, DDS_Long) {
    // No line break follows the brace, because each JSON member writes its own before its name.
    // The name given to the object is not used.
    put(c, "{");
}

DDS_C_API void DDS_PrintFormatJSON_printTopLevelEnding(const Format *f, Context *c, const char *, DDS_Long) {
    // The first break ends the last member's line, since JSON members write none after themselves.
    // The second ends the document.
    put(c, "%s}%s", nl(f), nl(f));
}

// Unlike a top-level object, a top-level array can carry a name. Given one, the output is just the
// key and the array, with no braces around them from here.
DDS_C_API void DDS_PrintFormatJSON_printTopLevelArrayBeginning(const Format *, Context *c, const char *name, DDS_Long) {
    if (name != nullptr) {
        put(c, "\"%s\":", text(name));
    }
    put(c, "[");
}

DDS_C_API void DDS_PrintFormatJSON_printTopLevelArrayEnding(const Format *f, Context *c, const char *, DDS_Long) {
    put(c, "%s]%s", nl(f), nl(f));
}

DDS_C_API void DDS_PrintFormatJSON_printComplexTypeBeginning(const Format *f, Context *c, const char *name,
                                                             DDS_Long level) {
    // The break comes before the member, not after it, so that a separator can still be put
    // directly behind the previous value. The operations here never write that separator
    // themselves: it is only held in the format's elementSeparator.
    put(c, "%s", nl(f));
    indent(f, c, level);
    put(c, "\"%s\":{", text(name));
}

// Writes an opening or closing bracket of JSON on a line of its own.
static void jsonOnNewLine(const Format *f, Context *c, DDS_Long level, const char *bracket) {
    put(c, "%s", nl(f));
    indent(f, c, level);
    put(c, "%s", bracket);
}

DDS_C_API void DDS_PrintFormatJSON_printComplexTypeEnding(const Format *f, Context *c, const char *, DDS_Long level) {
    jsonOnNewLine(f, c, level, "}");
}

DDS_C_API void DDS_PrintFormatJSON_printPrimitiveTypeBeginning(const Format *f, Context *c, const char *name,
                                                               DDS_Long level) {
    put(c, "%s", nl(f));
    indent(f, c, level);
    put(c, "\"%s\":", text(name));
}

// Writes nothing, because the next member or the closing bracket begins the new line.
DDS_C_API void DDS_PrintFormatJSON_printPrimitiveTypeEnding(const Format *, Context *, const char *, DDS_Long) {}

DDS_C_API void DDS_PrintFormatJSON_printArrayBeginning(const Format *f, Context *c, const char *name, DDS_Long level) {
    // An array without a name opens on the current line, with neither break nor indentation.
    if (name == nullptr) {
        put(c, "[");
        return;
    }
    put(c, "%s", nl(f));
    indent(f, c, level);
    put(c, "\"%s\":[", name);
}

// Closes directly behind the last element. Primitive items add no line breaks in JSON, so an array
// of numbers stays on one line.
DDS_C_API void DDS_PrintFormatJSON_printArrayEnding(const Format *, Context *c, const char *, DDS_Long) { put(c, "]"); }

// Elements of a JSON array have no keys, so name and index are both dropped and the output matches
// that of the operation without a name.
DDS_C_API void DDS_PrintFormatJSON_printComplexItemWithNameBeginning(const Format *f, Context *c, const char *,
                                                                     DDS_UnsignedLong, DDS_Long level) {
    jsonOnNewLine(f, c, level, "{");
}

DDS_C_API void DDS_PrintFormatJSON_printComplexItemBeginning(const Format *f, Context *c, DDS_UnsignedLong,
                                                             DDS_Long level) {
    jsonOnNewLine(f, c, level, "{");
}

DDS_C_API void DDS_PrintFormatJSON_printComplexItemWithNameEnding(const Format *f, Context *c, const char *,
                                                                  DDS_UnsignedLong, DDS_Long level) {
    jsonOnNewLine(f, c, level, "}");
}

DDS_C_API void DDS_PrintFormatJSON_printComplexItemEnding(const Format *f, Context *c, DDS_UnsignedLong,
                                                          DDS_Long level) {
    jsonOnNewLine(f, c, level, "}");
}

// Primitive items need no framing in JSON; the value stands alone between the separators.
DDS_C_API void DDS_PrintFormatJSON_printPrimitiveItemBeginning(const Format *, Context *, DDS_UnsignedLong, DDS_Long) {}
DDS_C_API void DDS_PrintFormatJSON_printPrimitiveItemEnding(const Format *, Context *, DDS_UnsignedLong, DDS_Long) {}

// An array nested in an array gets its brackets on lines of their own, and its content starts on a
// fresh line.
DDS_C_API void DDS_PrintFormatJSON_printArrayItemBeginning(const Format *f, Context *c, DDS_UnsignedLong,
                                                           DDS_Long level) {
    jsonOnNewLine(f, c, level, "[");
    put(c, "%s", nl(f));
}

DDS_C_API void DDS_PrintFormatJSON_printArrayItemEnding(const Format *f, Context *c, DDS_UnsignedLong, DDS_Long level) {
    jsonOnNewLine(f, c, level, "]");
}

DDS_C_API void DDS_PrintFormatJSON_printUnionDiscriminatorBeginning(const Format *f, Context *c, DDS_Long level) {
    put(c, "%s", nl(f));
    indent(f, c, level);
    // The discriminator becomes an ordinary member with a reserved key, where DEFAULT writes "_d"
    // and XML a "d" element.
    put(c, "\"$discriminator\":");
}

DDS_C_API void DDS_PrintFormatJSON_printUnionDiscriminatorEnding(const Format *, Context *, DDS_Long) {}
// An unset member is left out of the object: neither its key nor a null is written by this pair.
DDS_C_API void DDS_PrintFormatJSON_printUnsetOptionalMemberBeginning(const Format *, Context *, const char *,
                                                                     DDS_Long) {}
DDS_C_API void DDS_PrintFormatJSON_printUnsetOptionalMemberEnding(const Format *, Context *, const char *, DDS_Long) {}

DDS_C_API void DDS_PrintFormatJSON_printEscapedString(const Format *f, Context *c, const char *s) {
    escapeUtf8(f, c, s, false);
}

}  // extern "C"

// ---- The three tables ----------------------------------------------------

namespace {

// Settings shared by every kind before the property adjusts them.
constexpr DDS_Long kDefaultIndent = 3;

// The initializers are positional, so a field added to or moved in DDS_PrintFormat has to be
// matched in all three tables. This one reuses functions across slots: arrays print like complex
// types, array items like complex items, and unset optional members like primitive ones, as a name
// and a line break. Unlike the other two it leaves the top level out by default.
constexpr Format kDefaultFormat = {DDS_PrintFormatDefault_printTopLevelBeginning,
                                   DDS_PrintFormatDefault_printTopLevelEnding,
                                   DDS_PrintFormatDefault_printTopLevelBeginning,
                                   DDS_PrintFormatDefault_printTopLevelEnding,
                                   DDS_PrintFormatDefault_printComplexTypeBeginning,
                                   DDS_PrintFormatDefault_printComplexTypeEnding,
                                   DDS_PrintFormatDefault_printPrimitiveTypeBeginning,
                                   DDS_PrintFormatDefault_printPrimitiveTypeEnding,
                                   DDS_PrintFormatDefault_printComplexTypeBeginning,
                                   DDS_PrintFormatDefault_printComplexTypeEnding,
                                   DDS_PrintFormatDefault_printComplexItemWithNameBeginning,
                                   DDS_PrintFormatDefault_printComplexItemBeginning,
                                   DDS_PrintFormatDefault_printComplexItemWithNameEnding,
                                   DDS_PrintFormatDefault_printComplexItemEnding,
                                   DDS_PrintFormatDefault_printPrimitiveItemBeginning,
                                   DDS_PrintFormatDefault_printPrimitiveItemEnding,
                                   DDS_PrintFormatDefault_printComplexItemBeginning,
                                   DDS_PrintFormatDefault_printComplexItemEnding,
                                   DDS_PrintFormatDefault_printUnionDiscriminatorBeginning,
                                   DDS_PrintFormatDefault_printUnionDiscriminatorEnding,
                                   DDS_PrintFormatDefault_printPrimitiveTypeBeginning,
                                   DDS_PrintFormatDefault_printPrimitiveTypeEnding,
                                   DDS_PrintFormatDefault_printIndent,
                                   DDS_PrintFormatDefault_printEscapedChar,
                                   DDS_PrintFormatDefault_printEscapedString,
                                   DDS_PrintFormatDefault_printEscapedWChar,
                                   DDS_PrintFormatDefault_printEscapedWString,
                                   "<",
                                   ">",
                                   "'",
                                   "'",
                                   "\"",
                                   "\"",
                                   "",
                                   "",
                                   "NULL",
                                   "nan",
                                   "inf",
                                   "",
                                   "\n",
                                   "   ",
                                   kDefaultIndent,
                                   0,
                                   DDS_BOOLEAN_FALSE,
                                   DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED,
                                   DDS_BOOLEAN_TRUE};

// Most delimiters are empty, since the tags already mark where a value begins and ends. It differs
// from the other tables in never printing the union discriminator by default. Indentation comes
// from the shared DEFAULT function, while all escaping is XML's own.
constexpr Format kXmlFormat = {DDS_PrintFormatXML_printTopLevelBeginning,
                               DDS_PrintFormatXML_printTopLevelEnding,
                               DDS_PrintFormatXML_printTopLevelBeginning,
                               DDS_PrintFormatXML_printTopLevelEnding,
                               DDS_PrintFormatXML_printComplexTypeBeginning,
                               DDS_PrintFormatXML_printComplexTypeEnding,
                               DDS_PrintFormatXML_printPrimitiveTypeBeginning,
                               DDS_PrintFormatXML_printPrimitiveTypeEnding,
                               DDS_PrintFormatXML_printComplexTypeBeginning,
                               DDS_PrintFormatXML_printComplexTypeEnding,
                               DDS_PrintFormatXML_printComplexItemWithNameBeginning,
                               DDS_PrintFormatXML_printComplexItemBeginning,
                               DDS_PrintFormatXML_printComplexItemWithNameEnding,
                               DDS_PrintFormatXML_printComplexItemEnding,
                               DDS_PrintFormatXML_printPrimitiveItemBeginning,
                               DDS_PrintFormatXML_printPrimitiveItemEnding,
                               DDS_PrintFormatXML_printComplexItemBeginning,
                               DDS_PrintFormatXML_printComplexItemEnding,
                               DDS_PrintFormatXML_printUnionDiscriminatorBeginning,
                               DDS_PrintFormatXML_printUnionDiscriminatorEnding,
                               DDS_PrintFormatXML_printUnsetOptionalMemberBeginning,
                               DDS_PrintFormatXML_printUnsetOptionalMemberEnding,
                               DDS_PrintFormatDefault_printIndent,
                               DDS_PrintFormatXML_printEscapedChar,
                               DDS_PrintFormatXML_printEscapedString,
                               DDS_PrintFormatXML_printEscapedWChar,
                               DDS_PrintFormatXML_printEscapedWString,
                               "0x",
                               "",
                               "",
                               "",
                               "",
                               "",
                               "",
                               "",
                               "",
                               "nan",
                               "inf",
                               "",
                               "\n",
                               "   ",
                               kDefaultIndent,
                               0,
                               DDS_BOOLEAN_TRUE,
                               DDS_PRINT_DISCRIMINATOR_NEVER,
                               DDS_BOOLEAN_TRUE};

// Hexadecimal data, characters, strings and enumerators are all quoted, and so are "NaN" and
// "Infinity", because JSON has no number literals for them. It is the only table with an element
// separator. Arrays have operations of their own here, because they need square brackets where
// objects need braces.
constexpr Format kJsonFormat = {DDS_PrintFormatJSON_printTopLevelBeginning,
                                DDS_PrintFormatJSON_printTopLevelEnding,
                                DDS_PrintFormatJSON_printTopLevelArrayBeginning,
                                DDS_PrintFormatJSON_printTopLevelArrayEnding,
                                DDS_PrintFormatJSON_printComplexTypeBeginning,
                                DDS_PrintFormatJSON_printComplexTypeEnding,
                                DDS_PrintFormatJSON_printPrimitiveTypeBeginning,
                                DDS_PrintFormatJSON_printPrimitiveTypeEnding,
                                DDS_PrintFormatJSON_printArrayBeginning,
                                DDS_PrintFormatJSON_printArrayEnding,
                                DDS_PrintFormatJSON_printComplexItemWithNameBeginning,
                                DDS_PrintFormatJSON_printComplexItemBeginning,
                                DDS_PrintFormatJSON_printComplexItemWithNameEnding,
                                DDS_PrintFormatJSON_printComplexItemEnding,
                                DDS_PrintFormatJSON_printPrimitiveItemBeginning,
                                DDS_PrintFormatJSON_printPrimitiveItemEnding,
                                DDS_PrintFormatJSON_printArrayItemBeginning,
                                DDS_PrintFormatJSON_printArrayItemEnding,
                                DDS_PrintFormatJSON_printUnionDiscriminatorBeginning,
                                DDS_PrintFormatJSON_printUnionDiscriminatorEnding,
                                DDS_PrintFormatJSON_printUnsetOptionalMemberBeginning,
                                DDS_PrintFormatJSON_printUnsetOptionalMemberEnding,
                                DDS_PrintFormatDefault_printIndent,
                                DDS_PrintFormatDefault_printEscapedChar,
                                DDS_PrintFormatJSON_printEscapedString,
                                DDS_PrintFormatDefault_printEscapedWChar,
                                DDS_PrintFormatDefault_printEscapedWString,
                                "\"0x",
                                "\"",
                                "\"",
                                "\"",
                                "\"",
                                "\"",
                                "\"",
                                "\"",
                                "",
                                "\"NaN\"",
                                "\"Infinity\"",
                                ",",
                                "\n",
                                "   ",
                                kDefaultIndent,
                                0,
                                DDS_BOOLEAN_TRUE,
                                DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED,
                                DDS_BOOLEAN_TRUE};

// Every operation and string unset: what an invalid kind leaves behind.
constexpr Format kEmptyFormat = [] {
    // Value initialization sets every pointer to null, so DDS_PrintFormat_is_valid returns false
    // for this format. Only the plain settings get usable values.
    Format f{};
    f.indent = kDefaultIndent;
    f.topLevelIndent = 0;
    f.includeTopLevel = DDS_BOOLEAN_FALSE;
    f.unionDiscriminatorMode = DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED;
    f.useEnumeratorNames = DDS_BOOLEAN_TRUE;
    return f;
}();

// As an unsigned number a negative kind becomes very large, so one comparison rejects both ends.
// It relies on the kinds being numbered from 0 without gaps, with JSON as the last.
bool isValidKind(DDS_PrintFormatKind kind) {
    return static_cast<DDS_UnsignedLong>(kind) <= static_cast<DDS_UnsignedLong>(DDS_JSON_PRINT_FORMAT);
}

}  // namespace

extern "C" {

// Overwrites the whole structure by assignment, so settings changed earlier are lost when a format
// is initialized again. The copied strings are literals, shared by all formats of a kind, and must
// not be freed.
DDS_C_API DDS_ReturnCode_t DDS_PrintFormat_initialize(DDS_PrintFormat *self, DDS_PrintFormatKind kind) {
    static const char *const METHOD_NAME = "DDS_PrintFormat_initialize";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    switch (kind) {
        case DDS_DEFAULT_PRINT_FORMAT:
            *self = kDefaultFormat;
            return DDS_RETCODE_OK;
        case DDS_XML_PRINT_FORMAT:
            *self = kXmlFormat;
            return DDS_RETCODE_OK;
        case DDS_JSON_PRINT_FORMAT:
            *self = kJsonFormat;
            return DDS_RETCODE_OK;
        // Leads to the code after the switch, which stores the empty format before it reports the
        // error. The target thus never keeps stale operations from an earlier use.
        default:
            break;
    }
    *self = kEmptyFormat;
    DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "formatKind");
    return DDS_RETCODE_BAD_PARAMETER;
}

// Only checks its arguments. Initialization allocates nothing, so there is nothing to release, and
// the format's contents stay as they were.
DDS_C_API DDS_ReturnCode_t DDS_PrintFormat_finalize(DDS_PrintFormat *self, DDS_PrintFormatKind kind) {
    static const char *const METHOD_NAME = "DDS_PrintFormat_finalize";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isValidKind(kind)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "formatKind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Returns a block owned by the caller, to be given back with DDS_PrintFormat_delete. An invalid
// kind is logged twice, once by the initialization and once here.
DDS_C_API DDS_PrintFormat *DDS_PrintFormat_new(DDS_PrintFormatKind kind) {
    static const char *const METHOD_NAME = "DDS_PrintFormat_new";
    auto *self = OVXOsapiHeap_allocateStructure<DDS_PrintFormat>("struct DDS_PrintFormat");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_PrintFormat)));
        return nullptr;
    }
    if (DDS_PrintFormat_initialize(self, kind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "DDS_PrintFormat object");
        // The block is not handed out, so it has to be freed here or it would leak.
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_C_API void DDS_PrintFormat_delete(DDS_PrintFormat *self, DDS_PrintFormatKind kind) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_PrintFormat_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // A bad kind is reported by the finalize; the block is freed regardless.
    DDS_PrintFormat_finalize(self, kind);
    OVXOsapiHeap_freeStructure(self);
}

// Checks that every operation and string is set, not that they belong to the same family. An empty
// string passes, as the tables and compact output use them; only a null pointer fails. The numeric
// settings are not looked at.
DDS_C_API DDS_Boolean DDS_PrintFormat_is_valid(const DDS_PrintFormat *self) {
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Functions and strings are brought to one pointer type so that a single loop can test them
    // all.
    const void *const slots[] = {
        reinterpret_cast<const void *>(self->printTopLevelBeginning),
        reinterpret_cast<const void *>(self->printTopLevelEnding),
        reinterpret_cast<const void *>(self->printTopLevelArrayBeginning),
        reinterpret_cast<const void *>(self->printTopLevelArrayEnding),
        reinterpret_cast<const void *>(self->printComplexTypeBeginning),
        reinterpret_cast<const void *>(self->printComplexTypeEnding),
        reinterpret_cast<const void *>(self->printPrimitiveTypeBeginning),
        reinterpret_cast<const void *>(self->printPrimitiveTypeEnding),
        reinterpret_cast<const void *>(self->printArrayBeginning),
        reinterpret_cast<const void *>(self->printArrayEnding),
        reinterpret_cast<const void *>(self->printComplexItemWithNameBeginning),
        reinterpret_cast<const void *>(self->printComplexItemBeginning),
        reinterpret_cast<const void *>(self->printComplexItemWithNameEnding),
        reinterpret_cast<const void *>(self->printComplexItemEnding),
        reinterpret_cast<const void *>(self->printPrimitiveItemBeginning),
        reinterpret_cast<const void *>(self->printPrimitiveItemEnding),
        reinterpret_cast<const void *>(self->printArrayItemBeginning),
        reinterpret_cast<const void *>(self->printArrayItemEnding),
        reinterpret_cast<const void *>(self->printUnionDiscriminatorBeginning),
        reinterpret_cast<const void *>(self->printUnionDiscriminatorEnding),
        reinterpret_cast<const void *>(self->printUnsetOptionalMemberBeginning),
        reinterpret_cast<const void *>(self->printUnsetOptionalMemberEnding),
        reinterpret_cast<const void *>(self->printIndent),
        reinterpret_cast<const void *>(self->printEscapedChar),
        reinterpret_cast<const void *>(self->printEscapedString),
        reinterpret_cast<const void *>(self->printEscapedWChar),
        reinterpret_cast<const void *>(self->printEscapedWString),
        self->hexadecimalOpeningDelimiter,
        self->hexadecimalClosingDelimiter,
        self->characterOpeningDelimiter,
        self->characterClosingDelimiter,
        self->stringOpeningDelimiter,
        self->stringClosingDelimiter,
        self->enumOpeningDelimiter,
        self->enumClosingDelimiter,
        self->nullRepresentation,
        self->nanRepresentation,
        self->infRepresentation,
        self->elementSeparator,
        self->newlineRepresentation,
        self->indentRepresentation,
    };
    // 27 operations and 14 strings. An entry dropped from the list stops the build. A new pointer
    // field in DDS_PrintFormat has to be added to the list by hand, and the count with it.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 27 + 14, "every operation and string is checked");
    for (const void *slot : slots) {
        if (slot == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_ReturnCode_t DDS_PrintFormatProperty_to_print_format(const DDS_PrintFormatProperty *property,
                                                                   DDS_PrintFormat *out) {
    static const char *const METHOD_NAME = "DDS_PrintFormatProperty_to_print_format";
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A null target is caught by the initialization too. Either failure is returned as the general
    // error, not as a bad parameter, and none of the property's settings are applied.
    if (DDS_PrintFormat_initialize(out, property->kind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "printFormat");
        return DDS_RETCODE_ERROR;
    }
    // The two flags have opposite senses: asking for integers turns enumerator names off.
    out->useEnumeratorNames = property->enum_as_int ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    out->includeTopLevel = property->include_root_elements;
    // Replaces the 3 from the table for every format made from a property. The width of a level
    // comes from indentRepresentation, which holds three spaces, so one unit per level already
    // gives three columns.
    out->indent = 1;
    out->topLevelIndent = 0;
    // Compact output uses empty strings, not null: the operations pass both to "%s", and the
    // format still counts as valid. A JSON object with one member a of value 1 then reads {"a":1}
    // on a single line.
    if (!property->pretty_print) {
        out->newlineRepresentation = "";
        out->indentRepresentation = "";
        out->indent = 0;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
