// The writing half of the XML helpers: tags, comments, escaped text and the
// scalar and sequence values of a document, each value written only where it
// differs from the base it is compared with. It sits under the value types
// because their own savers and the QoS savers share it; reading documents
// belongs to the XML rooms above.
#include "src/infrastructure/value/ValueXmlWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"

namespace {

// Returns NULL for a character that can stand as it is, which tells writeEscaped to leave it in
// the current run. Every other result is a string literal, so nobody frees it.
const char *entityOf(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '\r':
            // A reader turns a literal carriage return into a line feed.
            return "&#13;";
        default:
            return nullptr;
    }
}

// Writes at most maxChars characters of text, escaped.
void writeEscaped(OVXXMLSaveContext *context, const char *text, std::size_t maxChars) {
    // runStart is the first character not yet written. Plain characters only move i on, so a whole
    // run goes out in one write. For "a&b" the writes are "a", the entity, then "b", with runStart
    // going from 0 to 2.
    std::size_t runStart = 0;
    std::size_t i = 0;
    // The limit is tested before the character is read, so text needs no terminator as long as
    // maxChars stays within its buffer.
    for (; i < maxChars && text[i] != '\0'; ++i) {
        const char *entity = entityOf(text[i]);
        if (entity != nullptr) {
            OVXXMLSaveContext_write(context, std::string_view(text + runStart, i - runStart));
            OVXXMLSaveContext_write(context, entity);
            runStart = i + 1;
        }
    }
    // The run after the last entity, or the whole text when nothing needed escaping. It is empty
    // when the text ends in an escaped character.
    OVXXMLSaveContext_write(context, std::string_view(text + runStart, i - runStart));
}

void writeSpaces(OVXXMLSaveContext *context, std::size_t n) {
    for (; n > 0; --n) {
        OVXXMLSaveContext_write(context, " ");
    }
}

// Writes one printf conversion whose spec (the text from '%' to the
// conversion character) is in spec, taking its arguments from *ap. The
// star counts tell how many int arguments (width, precision) come first.
template <typename T>
void formatOne(OVXXMLSaveContext *context, const char *spec, int stars, va_list *ap) {
    // Width and precision precede the value in the argument list, so they must be taken first,
    // each in its own statement. Reading them inside the call below would leave their order
    // unspecified.
    int a = stars > 0 ? va_arg(*ap, int) : 0;
    int b = stars > 1 ? va_arg(*ap, int) : 0;
    // Arguments narrower than int arrive promoted.
    using Passed = std::conditional_t<std::is_integral_v<T> && sizeof(T) < sizeof(int), int,
                                      std::conditional_t<std::is_same_v<T, float>, double, T>>;
    // va_arg must name the type the caller really passed after promotion, otherwise this read and
    // those after it are undefined.
    Passed value = va_arg(*ap, Passed);
    // The parser in formatTagText counts at most one star for the width and one for the precision,
    // so the default case means exactly two.
    switch (stars) {
        case 0:
            OVXXMLSaveContext_freeform(context, spec, value);
            break;
        case 1:
            OVXXMLSaveContext_freeform(context, spec, a, value);
            break;
        default:
            OVXXMLSaveContext_freeform(context, spec, a, b, value);
            break;
    }
}

// An attribute value given as "%s" (with optional width, precision and '-'
// flag) is written escaped.
void formatEscapedString(OVXXMLSaveContext *context, const char *spec, int stars, va_list *ap) {
    // A '-' can only be a flag here, because formatTagText accepts nothing but digits or '*' in
    // the width and the precision.
    bool leftAlign = std::strchr(spec, '-') != nullptr;
    const char *dot = std::strchr(spec, '.');
    long width = 0;
    // -1 stands for no precision. A negative value taken from a '*' argument ends up the same way,
    // since the test below is for anything less than 0.
    long precision = -1;
    int starsLeft = stars;
    // Width: digits or '*' before the '.' (or the conversion).
    for (const char *p = spec + 1; *p != '\0' && *p != '.' && *p != 's'; ++p) {
        if (*p == '*') {
            width = va_arg(*ap, int);
            // A star used up by the width must not be counted again for the precision, which takes
            // the next argument.
            --starsLeft;
        } else if (*p >= '1' && *p <= '9') {
            width = std::strtol(p, nullptr, 10);
            break;
        }
    }
    if (dot != nullptr) {
        if (dot[1] == '*') {
            precision = starsLeft > 0 ? va_arg(*ap, int) : 0;
        } else {
            // A '.' without digits gives 0 here, which writes no characters of the text, as in
            // printf.
            precision = std::strtol(dot + 1, nullptr, 10);
        }
    }
    if (width < 0) {  // a negative '*' width means left alignment
        width = -width;
        leftAlign = true;
    }
    const char *text = va_arg(*ap, const char *);
    // Replaces a NULL argument before strnlen would read through it. The replacement then follows
    // the same width and precision as any other text.
    if (text == nullptr) {
        text = "(null)";
    }
    // Without a precision the limit becomes the largest size_t, so only the terminator ends the
    // text. With one, strnlen reads no further than the precision, and the text may lack a
    // terminator.
    const std::size_t maxChars = precision < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(precision);
    const std::size_t n = strnlen(text, maxChars);
    // Padding counts the characters before escaping. "%5s" with "a&b" has n = 3 and gets two
    // spaces, although the entity makes the output longer. The comparison comes first because the
    // unsigned subtraction would wrap for a text wider than the field.
    const std::size_t pad = static_cast<std::size_t>(width) > n ? static_cast<std::size_t>(width) - n : 0;
    if (!leftAlign) {
        writeSpaces(context, pad);
    }
    writeEscaped(context, text, n);
    if (leftAlign) {
        writeSpaces(context, pad);
    }
}

// Formats a tag's text, escaping the string arguments that the format puts
// inside double-quoted attribute values. Each conversion is handed to the
// context's own formatter with its correctly typed argument.
void formatTagText(OVXXMLSaveContext *context, const char *format, va_list *ap) {
    // Only quotes in the format itself toggle this. Quotes inside an argument are never seen here,
    // so they cannot change how later arguments are treated.
    bool inQuotes = false;
    // Start of the format text not yet written. It moves only past a conversion, so quotes and
    // ordinary characters collect until the next '%' or the end.
    const char *literal = format;
    const char *p = format;
    while (*p != '\0') {
        if (*p == '"') {
            inQuotes = !inQuotes;
            ++p;
            continue;
        }
        if (*p != '%') {
            ++p;
            continue;
        }
        // The text before the conversion must go out first to keep the output in the order of the
        // format.
        OVXXMLSaveContext_write(context, std::string_view(literal, static_cast<std::size_t>(p - literal)));
        const char *start = p++;
        // "%%" takes no argument. One '%' is written here and literal starts after the second, so
        // the pair is not copied again.
        if (*p == '%') {
            OVXXMLSaveContext_write(context, "%");
            literal = ++p;
            continue;
        }
        int stars = 0;
        // The test for the terminator is needed because strchr also finds the '\0' that ends its
        // own search string. Without it a format ending here would be read past its end. The
        // length loop below has the same guard.
        while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) {
            ++p;
        }
        // Runs once for the width and, if a '.' follows, once more for the precision. "%*.3d"
        // counts one star in the first pass, steps over the '.', reads 3 in the second and then
        // stops because precision is true.
        for (bool precision = false;; precision = true) {
            if (*p == '*') {
                ++stars;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    ++p;
                }
            }
            if (precision || *p != '.') {
                break;
            }
            ++p;
        }
        // Room for two modifier letters and a terminating zero, so "l" and "ll" can be told apart
        // by the second byte.
        char length[3] = {0, 0, 0};
        for (int i = 0; i < 2 && *p != '\0' && std::strchr("hlLqjzt", *p) != nullptr; ++i) {
            length[i] = *p++;
        }
        const char conversion = *p;
        // The extra 1 counts the conversion character at p. For "%5d" p is two past start, which
        // gives 3.
        const std::size_t specLength = static_cast<std::size_t>(p - start) + 1;
        char spec[32];
        // Either the format ended inside a conversion, or the conversion with its terminator does
        // not fit in spec, which holds at most 31 characters of it. Formatting stops here with the
        // error set, and text already written stays written.
        if (conversion == '\0' || specLength >= sizeof(spec)) {
            context->error = 1;
            return;
        }
        std::memcpy(spec, start, specLength);
        spec[specLength] = '\0';
        literal = ++p;

        const bool isL = length[0] == 'l' && length[1] == '\0';
        const bool isLL = (length[0] == 'l' && length[1] == 'l') || length[0] == 'q';
        // The length modifier selects the type that formatOne reads from ap. Each choice has to
        // match what the caller passes for that modifier, because a wrong size would also misplace
        // the arguments that follow.
        switch (conversion) {
            case 'd':
            case 'i':
                // "h" and "hh" have no branch of their own and fall to int, since such arguments
                // arrive promoted. The modifier is still in spec when the context's formatter gets
                // it.
                if (isLL)
                    formatOne<long long>(context, spec, stars, ap);
                else if (isL)
                    formatOne<long>(context, spec, stars, ap);
                else if (length[0] == 'z')
                    formatOne<std::make_signed_t<std::size_t>>(context, spec, stars, ap);
                else if (length[0] == 'j')
                    formatOne<std::intmax_t>(context, spec, stars, ap);
                else if (length[0] == 't')
                    formatOne<std::ptrdiff_t>(context, spec, stars, ap);
                else
                    formatOne<int>(context, spec, stars, ap);
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                if (isLL)
                    formatOne<unsigned long long>(context, spec, stars, ap);
                else if (isL)
                    formatOne<unsigned long>(context, spec, stars, ap);
                else if (length[0] == 'z')
                    formatOne<std::size_t>(context, spec, stars, ap);
                else if (length[0] == 'j')
                    formatOne<std::uintmax_t>(context, spec, stars, ap);
                else if (length[0] == 't')
                    formatOne<std::ptrdiff_t>(context, spec, stars, ap);
                else
                    formatOne<unsigned int>(context, spec, stars, ap);
                break;
            case 'c':
                if (isL)
                    formatOne<std::wint_t>(context, spec, stars, ap);
                else
                    formatOne<int>(context, spec, stars, ap);
                break;
            // A narrow string outside quotes goes out unescaped. In the format of
            // DDS_XMLHelper_save_xmlHeader the first "%s" is the name and is written as it is,
            // while the quoted second one is escaped.
            case 's':
                if (isL)
                    formatOne<const wchar_t *>(context, spec, stars, ap);
                else if (inQuotes)
                    formatEscapedString(context, spec, stars, ap);
                else
                    formatOne<const char *>(context, spec, stars, ap);
                break;
            case 'p':
                formatOne<const void *>(context, spec, stars, ap);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // Only "L" changes the type. A float argument is promoted to double, and "l" has
                // no effect on these conversions.
                if (length[0] == 'L')
                    formatOne<long double>(context, spec, stars, ap);
                else
                    formatOne<double>(context, spec, stars, ap);
                break;
            default:
                // %n and unknown conversions have no place in a tag.
                context->error = 1;
                return;
        }
    }
    // The rest of the format after the last conversion, including the closing quote of a last
    // attribute.
    OVXXMLSaveContext_write(context, std::string_view(literal, static_cast<std::size_t>(p - literal)));
}

// Writes one tag, with format supplying what stands between the angle brackets. The depth drops
// before the indent and rises after the tag, so an opening tag with LEVEL_UP at depth 1 and its
// closing tag with LEVEL_DOWN both stand at depth 1, and what lies between them at depth 2.
void saveTagV(DDS_Long flags, OVXXMLSaveContext *context, const char *format, va_list ap) {
    if (flags & DDS_XMLHELPER_LEVEL_DOWN) {
        --context->depth;
    }
    if (flags & DDS_XMLHELPER_INDENT) {
        OVXXMLSaveContext_indent(context);
    }
    OVXXMLSaveContext_freeform(context, "<%s", (flags & DDS_XMLHELPER_CLOSING) ? "/" : "");
    // Without a double quote in the format there is no attribute value to escape, so the context's
    // formatter can take the whole format at once.
    if (std::strchr(format, '"') == nullptr) {
        OVXXMLSaveContext_freeform_v(context, format, ap);
    } else {
        // formatTagText needs a pointer to a va_list. Where va_list is an array type, a parameter
        // such as ap has decayed to a pointer and its address has the wrong type, while a local
        // copy has the right one on every platform.
        va_list copy;
        va_copy(copy, ap);
        formatTagText(context, format, &copy);
        va_end(copy);
    }
    OVXXMLSaveContext_freeform(context, ">%s", (flags & DDS_XMLHELPER_NEWLINE) ? "\n" : "");
    if (flags & DDS_XMLHELPER_LEVEL_UP) {
        ++context->depth;
    }
}

// Puts a comment delimiter on a line of its own at the current depth, which it leaves unchanged.
void saveCommentLine(OVXXMLSaveContext *context, const char *text) {
    OVXXMLSaveContext_indent(context);
    OVXXMLSaveContext_freeform(context, "%s\n", text);
}

// A block element holding one "element" per item of a sequence, in index
// order; writeItem writes the value element of item i (or nothing).
template <typename Seq, typename WriteItem>
void saveSequenceBlock(const char *name, const Seq *value, DDS_Long (*getLength)(const Seq *), DDS_Boolean comment_out,
                       OVXXMLSaveContext *context, WriteItem &&writeItem) {
    // The comment encloses the whole block. XML comments cannot nest, so the item writers passed
    // in here write their own elements with comment_out false.
    if (comment_out) {
        DDS_XMLHelper_save_comment_open(context);
    }
    const DDS_Long length = getLength(value);
    // The tag pair is written for a length of 0 too, which gives an empty block.
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_BLOCK, context);
    for (DDS_Long i = 0; i < length; ++i) {
        writeItem(i);
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_BLOCK, context);
    if (comment_out) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

// A sequence of signed integers: one "element" per item, in "%d".
template <typename Seq, typename T>
void saveIntegerSequence(const char *name, const Seq *value, const Seq *base,
                         DDS_Boolean (*equals)(const Seq *, const Seq *), DDS_Long (*getLength)(const Seq *),
                         T (*get)(const Seq *, DDS_Long), OVXXMLSaveContext *context) {
    // The comparison covers the whole sequence. Once a single item differs, all items are written,
    // which is why each one below is passed a NULL base.
    if (base != nullptr && equals(value, base)) {
        return;
    }
    saveSequenceBlock(name, value, getLength, DDS_BOOLEAN_FALSE, context, [&](DDS_Long i) {
        DDS_XMLHelper_save_long("element", get(value, i), nullptr, DDS_BOOLEAN_FALSE, context);
    });
}

}  // namespace

// Blanks at the ends of an element's text are layout to the reader, which
// drops them; those of the value itself are written in CDATA sections,
// which it keeps.
void DDS_XMLHelper_save_escaped_textI(OVXXMLSaveContext *context, const char *text) {
    // Carriage return is left out on purpose of the blanks: it has to be written as a character
    // reference, and CDATA cannot hold one.
    static const char *const kEdgeBlanks = " \t\n";
    const std::string_view all(text);
    const std::size_t first = all.find_first_not_of(kEdgeBlanks);
    // lead and tail bound the part between the edge blanks: " a " gives 1 and 2. For a text of
    // blanks only both equal the size, so the whole text counts as leading. For an empty text both
    // are 0, and the plain branch below takes it.
    const std::size_t lead = first == std::string_view::npos ? all.size() : first;
    const std::size_t last = all.find_last_not_of(kEdgeBlanks);
    const std::size_t tail = last == std::string_view::npos ? all.size() : last + 1;
    // The short way for text that needs neither CDATA nor escaping. The characters listed must
    // stay the same as those of entityOf, since one missing here would go out unescaped.
    if (lead == 0 && tail == all.size() && std::strpbrk(text, "\"&'<>\r") == nullptr) {
        OVXXMLSaveContext_freeform(context, "%s", text);
        return;
    }
    // The section only ever receives spaces, tabs and line feeds, so its content cannot contain
    // the sequence that ends it. An empty piece writes no section.
    const auto writeBlanks = [context](std::string_view blanks) {
        if (!blanks.empty()) {
            OVXXMLSaveContext_write(context, "<![CDATA[");
            OVXXMLSaveContext_write(context, blanks);
            OVXXMLSaveContext_write(context, "]]>");
        }
    };
    writeBlanks(all.substr(0, lead));
    // False only for a text of blanks, which the call above has already written in full. Blanks
    // inside the middle part stay as they are.
    if (tail > lead) {
        writeEscaped(context, text + lead, tail - lead);
        writeBlanks(all.substr(tail));
    }
}

extern "C" {

// ---- Tags, comments and the document frame ------------------------------

DDS_C_API void DDS_XMLHelper_save_tag_parameterized(DDS_Long flags, OVXXMLSaveContext *context, const char *format,
                                                    ...) {
    va_list ap;
    va_start(ap, format);
    saveTagV(flags, context, format, ap);
    va_end(ap);
}

DDS_C_API void DDS_XMLHelper_save_tag(const char *name, DDS_Long flags, OVXXMLSaveContext *context) {
    // The name is an argument and not the format, so a '%' in it is not taken for a conversion.
    // With no quote in the format it is written unescaped.
    DDS_XMLHelper_save_tag_parameterized(flags, context, "%s", name);
}

// Must be paired with DDS_XMLHelper_save_comment_close at the same depth if the two delimiters are
// to line up.
DDS_C_API void DDS_XMLHelper_save_comment_open(OVXXMLSaveContext *context) { saveCommentLine(context, "<!--"); }

DDS_C_API void DDS_XMLHelper_save_comment_close(OVXXMLSaveContext *context) { saveCommentLine(context, "-->"); }

DDS_C_API void DDS_XMLHelper_save_xmlHeader(OVXXMLSaveContext *context) {
    // The question marks in the format land just inside the angle brackets that saveTagV adds,
    // which turns the tag into an XML declaration.
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "?%s version=\"%s\"?", "xml", "1.0");
}

DDS_C_API void DDS_XMLHelper_save_ddsHeader(OVXXMLSaveContext *context) {
    // The namespace attribute is passed as an argument. The format therefore has no double quote,
    // and the attribute's own quotes are written as they are instead of being escaped.
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s %s", "dds",
                                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
}

DDS_C_API void DDS_XMLHelper_save_ddsFooter(OVXXMLSaveContext *context) {
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_CLOSE_BLOCK, context, "%s", "dds");
}

// ---- Value writers -----------------------------------------------------

DDS_C_API void DDS_XMLHelper_save_string(const char *name, const char *value, const char *base, DDS_Boolean comment_out,
                                         OVXXMLSaveContext *context) {
    // A NULL value writes no element at all, while an empty string that differs from base writes
    // an empty one.
    if (value == nullptr || (base != nullptr && std::strcmp(value, base) == 0)) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, comment_out, context,
                                      [&] { DDS_XMLHelper_save_escaped_textI(context, value); });
}

DDS_C_API void DDS_XMLHelper_save_bool(const char *name, DDS_Boolean value, const DDS_Boolean *base,
                                       DDS_Boolean comment_out, OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, comment_out, context,
                                      [&] { OVXXMLSaveContext_freeform(context, "%s", value ? "true" : "false"); });
}

DDS_C_API void DDS_XMLHelper_save_length(const char *name, DDS_Long value, const DDS_Long *base,
                                         DDS_Boolean comment_out, OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, comment_out, context, [&] {
        // The unlimited length is written by name, and any other value, negative ones included, as
        // a decimal number.
        if (value == DDS_LENGTH_UNLIMITED) {
            OVXXMLSaveContext_freeform(context, "%s", "LENGTH_UNLIMITED");
        } else {
            OVXXMLSaveContext_freeform(context, "%d", value);
        }
    });
}

DDS_C_API void DDS_XMLHelper_save_long(const char *name, DDS_Long value, const DDS_Long *base, DDS_Boolean comment_out,
                                       OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, comment_out, context,
                                      [&] { OVXXMLSaveContext_freeform(context, "%d", value); });
}

DDS_C_API void DDS_XMLHelper_save_int(const char *name, int value, const int *base, OVXXMLSaveContext *context) {
    // Passing base on compiles only as long as DDS_Long is int, so a change of that type shows up
    // here.
    DDS_XMLHelper_save_long(name, value, base, DDS_BOOLEAN_FALSE, context);
}

DDS_C_API void DDS_XMLHelper_save_short(const char *name, DDS_Short value, const DDS_Short *base,
                                        OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context,
                                      [&] { OVXXMLSaveContext_freeform(context, "%d", static_cast<int>(value)); });
}

DDS_C_API void DDS_XMLHelper_save_unsigned_long(const char *name, DDS_UnsignedLong value, const DDS_UnsignedLong *base,
                                                OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context, [&] {
        OVXXMLSaveContext_freeform(context, "%u", static_cast<unsigned int>(value));
    });
}

DDS_C_API void DDS_XMLHelper_save_unsigned_short(const char *name, DDS_UnsignedShort value,
                                                 const DDS_UnsignedShort *base, OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context, [&] {
        OVXXMLSaveContext_freeform(context, "%u", static_cast<unsigned int>(value));
    });
}

DDS_C_API void DDS_XMLHelper_save_unsigned_long_as_hex(const char *name, DDS_UnsignedLong value,
                                                       const DDS_UnsignedLong *base, OVXXMLSaveContext *context) {
    if (base != nullptr && *base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context, [&] {
        // Lower-case digits without leading zeros: 255 is written as 0xff.
        OVXXMLSaveContext_freeform(context, "0x%x", static_cast<unsigned int>(value));
    });
}

DDS_C_API void DDS_XMLHelper_save_pointer(const char *name, const void *value, const void *base,
                                          DDS_Boolean comment_out, OVXXMLSaveContext *context) {
    // Here base is the pointer to compare with, not the address of one. A NULL base means there is
    // none, so a NULL value with a NULL base is still written.
    if (base != nullptr && base == value) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, comment_out, context,
                                      [&] { OVXXMLSaveContext_freeform(context, "%p", value); });
}

// ---- Compound writers --------------------------------------------------

DDS_C_API void DDS_XMLHelper_save_sequence_number(const char *name, const DDS_SequenceNumber_t *value,
                                                  const DDS_SequenceNumber_t *base, OVXXMLSaveContext *context) {
    // The two halves are compared together but written without a base. With high 0 and low 5
    // against high 0 and low 4, both elements appear, although only low differs.
    if (base != nullptr && base->high == value->high && base->low == value->low) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_long("high", value->high, nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_unsigned_long("low", value->low, nullptr, context);
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

DDS_C_API void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, int length,
                                              const DDS_Octet *base, int base_length, OVXXMLSaveContext *context) {
    // The length test keeps memcmp from being called for an empty array, whose pointer may be
    // NULL, and keeps a negative length from turning into a huge size.
    if (base != nullptr && length == base_length &&
        (length <= 0 || std::memcmp(value, base, static_cast<std::size_t>(length)) == 0)) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context, [&] {
        for (int i = 0; i < length; ++i) {
            // The comma goes before every octet but the first, so none trails: 1, 2 and 255 become
            // 1,2,255. The cast makes the octet print as a number.
            OVXXMLSaveContext_freeform(context, "%s%d", i == 0 ? "" : ",", static_cast<int>(value[i]));
        }
    });
}

DDS_C_API void DDS_XMLHelper_save_octet_seq(const char *name, const DDS_OctetSeq *value, const DDS_OctetSeq *base,
                                            OVXXMLSaveContext *context) {
    if (base != nullptr && DDS_OctetSeq_equals(value, base)) {
        return;
    }
    const DDS_Long length = DDS_OctetSeq_get_length(value);
    if (length == 0) {
        return;
    }
    DDS_XMLHelper_save_value_elementI(name, DDS_BOOLEAN_FALSE, context, [&] {
        // A lone decimal octet has no comma and reads back as hexadecimal digits
        // or, without the document's base format, not at all; the 0x form reads
        // back as the same octet whatever the base format.
        if (length == 1) {
            // Always two digits, so an octet of 10 is written as 0x0A.
            OVXXMLSaveContext_freeform(context, "0x%02X", static_cast<unsigned>(DDS_OctetSeq_get(value, 0)));
            return;
        }
        for (DDS_Long i = 0; i < length; ++i) {
            OVXXMLSaveContext_freeform(context, "%s%d", i == 0 ? "" : ",",
                                       static_cast<int>(DDS_OctetSeq_get(value, i)));
        }
    });
}

DDS_C_API void DDS_XMLHelper_save_long_seq(const char *name, const DDS_LongSeq *value, const DDS_LongSeq *base,
                                           OVXXMLSaveContext *context) {
    saveIntegerSequence(name, value, base, DDS_LongSeq_equals, DDS_LongSeq_get_length, DDS_LongSeq_get, context);
}

DDS_C_API void DDS_XMLHelper_save_short_seq(const char *name, const DDS_ShortSeq *value, const DDS_ShortSeq *base,
                                            OVXXMLSaveContext *context) {
    // Items come back as DDS_Short and widen to DDS_Long in saveIntegerSequence, which lets both
    // sequence types share one item writer.
    saveIntegerSequence(name, value, base, DDS_ShortSeq_equals, DDS_ShortSeq_get_length, DDS_ShortSeq_get, context);
}

DDS_C_API void DDS_XMLHelper_save_string_seq(const char *name, const DDS_StringSeq *value, const DDS_StringSeq *base,
                                             DDS_Boolean comment_out, OVXXMLSaveContext *context) {
    if (value != nullptr && base != nullptr && DDS_StringSeq_equals(value, base)) {
        return;
    }
    saveSequenceBlock(name, value, DDS_StringSeq_get_length, comment_out, context, [&](DDS_Long i) {
        // A NULL string writes no element, because DDS_XMLHelper_save_string returns at once for
        // it. The block can thus hold fewer elements than the sequence has items.
        DDS_XMLHelper_save_string("element", DDS_StringSeq_get(value, i), nullptr, DDS_BOOLEAN_FALSE, context);
    });
}

}  // extern "C"
