// Constant expressions of type definitions: a tokenizer and a recursive
// descent over the IDL operators, evaluated in one pass in the kind the
// caller chooses (signed or unsigned 64-bit, or double).
//
// Integers keep all 64 bits (a literal or a constant that does not fit is
// an error), doubles keep their full precision, division by zero and tokens
// left after a complete expression are errors.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "src/xml/XmlInternal.h"

// Computes the number that a constant expression stands for and logs malformed text with the
// column where reading stopped. The entry function loads the first token into an Evaluator and
// descends through or, xor, and, shift, add, multiply and unary; these levels share that Evaluator
// and its single token of lookahead. A level is entered with the first token of its operand loaded
// and, on success, returns with the token after the operand loaded. The caller sets the kind of
// the result, which is copied to right-hand operands, so both sides of an operator have the same
// kind.
const OVXLogMessageTemplate DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds = {0x0f2001,
                                                                       "expression parse error at column %d: %s\n"};
const OVXLogMessageTemplate DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds = {
    0x0f2002, "expression parse error at column %d: token '%s' is too long\n"};

namespace {

constexpr const char *kMethod = "DDS_XMLObject_evaluate_expression";
// The size is tested before a character is appended, so a number or name of exactly 254 characters
// passes and the 255th character is refused.
constexpr std::size_t kTokenMax = 254;

enum class TokenKind { End, Number, Name, Char, Operator };

// State of one evaluation. start stays fixed for column arithmetic while pos moves past the
// current token; kind and token describe that token until nextToken replaces them. The text is not
// copied, so it must outlive the evaluator.
struct Evaluator {
    DDS_XMLObject *object;
    bool report;
    const char *start;
    const char *pos;
    TokenKind kind;
    std::string token;  // number or name text; operator: its first character
    // Zero-based offset of the token's first character. Once a token is judged, pos already lies
    // behind it, so this is needed to point an error at the token itself.
    std::size_t tokenColumn;
};

// Returns the malformed code so that a caller can log and leave in one statement. The column
// logged is pos at the time of the call, counted from zero. The token is cleared, so text taken
// from it must be copied into the message beforehand.
int fail(Evaluator &ev, const char *message) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds,
                     static_cast<int>(ev.pos - ev.start), message);
    ev.token.clear();
    return DDS_XML_EXPRESSION_MALFORMED;
}

// The cast is needed because isalnum is undefined for negative values, which bytes above 127 have
// where char is signed. Colons are admitted singly here; nextToken checks that they come in pairs.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':'; }

// Skips blanks and picks the kind of token from its first character. At the end of the text pos
// stays on the terminator, so a further call reports End again instead of reading on.
int nextToken(Evaluator &ev) {
    while (*ev.pos != '\0' && std::isspace(static_cast<unsigned char>(*ev.pos))) {
        ++ev.pos;
    }
    ev.token.clear();
    ev.tokenColumn = static_cast<std::size_t>(ev.pos - ev.start);
    const char c = *ev.pos;
    if (c == '\0') {
        ev.kind = TokenKind::End;
        return DDS_XML_EXPRESSION_OK;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
        ev.kind = TokenKind::Number;
        bool hex = false;
        bool dot = false;
        bool exponent = false;
        char previous = '\0';
        while (true) {
            const char d = *ev.pos;
            // A sign belongs to the number only straight after the exponent letter: 1e-3 is one
            // token, while 1-3 gives 1, - and 3. In hexadecimal e is a digit, so 0x1e-3 means 0x1e
            // minus 3.
            const bool sign = (d == '+' || d == '-') && !hex && (previous == 'e' || previous == 'E');
            if (!(std::isxdigit(static_cast<unsigned char>(d)) || d == 'x' || d == 'X' || d == '.' || sign)) {
                break;
            }
            if (d == 'x' || d == 'X') {
                // The token does not contain the current character yet, so comparing it with "0"
                // admits x as the second character only: 0x1F passes, 10x1 and 00x1 fail.
                if (hex || dot || ev.token != "0") {
                    return fail(ev, "unexpected 'x'");
                }
                hex = true;
            } else if (d == '.') {
                if (dot || hex) {
                    return fail(ev, "unexpected '.'");
                }
                dot = true;
            } else if (!hex && std::isalpha(static_cast<unsigned char>(d))) {
                // isxdigit let the letters a to f through, but a decimal number may hold a single
                // exponent letter, so 12ab and 1e2e3 fail here. A bare 1e passes and is refused by
                // numberValue, which demands that the whole text is used.
                if ((d != 'e' && d != 'E') || exponent) {
                    return fail(ev, "unexpected hexadecimal digit");
                }
                exponent = true;
            }
            if (ev.token.size() >= kTokenMax) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds,
                                 static_cast<int>(ev.pos - ev.start), ev.token.c_str());
                ev.token.clear();
                return DDS_XML_EXPRESSION_INTERNAL;
            }
            ev.token += d;
            previous = d;
            ++ev.pos;
        }
        return DDS_XML_EXPRESSION_OK;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':') {
        ev.kind = TokenKind::Name;
        // Counts colons in a row. A name continues only after exactly two, so A::B and ::A pass,
        // A:B fails at the B and A:::B at the third colon.
        int colons = 0;
        while (isNameChar(*ev.pos)) {
            if (*ev.pos == ':') {
                ++colons;
                if (colons == 3) {
                    return fail(ev, "unexpected ':'");
                }
            } else {
                if (colons == 1) {
                    return fail(ev, "expected '::'");
                }
                colons = 0;
            }
            if (ev.token.size() >= kTokenMax) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds,
                                 static_cast<int>(ev.pos - ev.start), ev.token.c_str());
                ev.token.clear();
                return DDS_XML_EXPRESSION_INTERNAL;
            }
            ev.token += *ev.pos++;
        }
        if (colons != 0 && colons != 2) {
            return fail(ev, "expected '::'");
        }
        return DDS_XML_EXPRESSION_OK;
    }
    if (c == '\'') {
        ev.kind = TokenKind::Char;
        ++ev.pos;
        unsigned char value;
        if (*ev.pos == '\'') {
            return fail(ev, "empty character");
        }
        if (*ev.pos == '\0') {
            return fail(ev, "expected '''");
        }
        if (*ev.pos == '\\') {
            ++ev.pos;
            static const char kEscapes[] = "\"'0\\abfnrtv";
            // Runs parallel to kEscapes: the offset found there is the index here, so n at offset
            // 7 gives 10. A change to one array needs the same change in the other.
            static const unsigned char kEscapedValues[] = {'"', '\'', 0, '\\', 7, 8, 12, 10, 13, 9, 11};
            // strchr also finds the terminator, so the null is filtered out first. Otherwise text
            // ending in a backslash would match offset 11, one past the last value.
            const char *found = *ev.pos != '\0' ? std::strchr(kEscapes, *ev.pos) : nullptr;
            if (found == nullptr) {
                return fail(ev, "invalid escape character");
            }
            value = kEscapedValues[found - kEscapes];
        } else {
            value = static_cast<unsigned char>(*ev.pos);
        }
        ++ev.pos;
        if (*ev.pos != '\'') {
            return fail(ev, "expected '''");
        }
        ++ev.pos;
        // The code is stored as decimal text, 'A' becoming "65", so that evaluateUnary can send
        // characters and numbers through the same numberValue call.
        ev.token = std::to_string(static_cast<unsigned>(value));
        return DDS_XML_EXPRESSION_OK;
    }
    if (std::strchr("|^&+-*/%~()", c) != nullptr) {
        ev.kind = TokenKind::Operator;
        ev.token = c;
        ++ev.pos;
        return DDS_XML_EXPRESSION_OK;
    }
    // A shift is stored as one character, << becoming '<', which lets isOperator compare single
    // characters for it as for the others.
    if (c == '<' || c == '>') {
        ++ev.pos;
        if (*ev.pos != c) {
            return fail(ev, c == '<' ? "expected '<'" : "expected '>'");
        }
        ++ev.pos;
        ev.kind = TokenKind::Operator;
        ev.token = c;
        return DDS_XML_EXPRESSION_OK;
    }
    ++ev.pos;
    return fail(ev, "unexpected character");
}

bool isOperator(const Evaluator &ev, char op) {
    return ev.kind == TokenKind::Operator && ev.token.size() == 1 && ev.token[0] == op;
}

// Converts a value of one kind into another without losing it: a double
// enters an integer expression only when it is an integer in range.
bool convert(const DDS_ExpressionValue &from, DDS_ExpressionValue &to) {
    // to.kind is an input that names the wanted kind. On a false result to.value is left as it
    // was.
    if (from.kind == to.kind) {
        to.value = from.value;
        return true;
    }
    switch (to.kind) {
        case DDS_TK_DOUBLE:
            to.value.d =
                from.kind == DDS_TK_LONGLONG ? static_cast<double>(from.value.ll) : static_cast<double>(from.value.ull);
            return true;
        case DDS_TK_LONGLONG:
            if (from.kind == DDS_TK_ULONGLONG) {
                if (from.value.ull > static_cast<DDS_UnsignedLongLong>(INT64_MAX)) {
                    return false;
                }
                to.value.ll = static_cast<DDS_LongLong>(from.value.ull);
                return true;
            }
            // The bounds are exactly -2^63 and 2^63. INT64_MAX has no exact double and would round
            // up to 2^63, so the upper test is strict. NaN fails the trunc comparison because it
            // is unequal to itself, and infinities fail the range tests.
            if (std::trunc(from.value.d) != from.value.d || !(from.value.d >= -9223372036854775808.0) ||
                !(from.value.d < 9223372036854775808.0)) {
                return false;
            }
            to.value.ll = static_cast<DDS_LongLong>(from.value.d);
            return true;
        default:  // DDS_TK_ULONGLONG
            if (from.kind == DDS_TK_LONGLONG) {
                // A negative value wraps modulo 2^64, so a signed constant of -1 becomes
                // 18446744073709551615 in an unsigned expression. A negative double is refused
                // below instead.
                to.value.ull = static_cast<DDS_UnsignedLongLong>(from.value.ll);
                return true;
            }
            if (std::trunc(from.value.d) != from.value.d || !(from.value.d >= 0.0) ||
                !(from.value.d < 18446744073709551616.0)) {
                return false;
            }
            to.value.ull = static_cast<DDS_UnsignedLongLong>(from.value.d);
            return true;
    }
}

// The value of a number token in the kind asked for.
// negated: a minus sign stands right before the literal, which may then be
// the magnitude of the smallest signed value.
bool numberValue(const std::string &text, bool negated, DDS_ExpressionValue &out) {
    const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    // The text is first parsed in its natural kind and then converted to out.kind, which must be
    // set on entry. An integer expression therefore accepts 2.0 as 2 and refuses 2.5.
    DDS_ExpressionValue literal{};
    if (hex) {
        if (text.size() == 2) {
            return false;
        }
        DDS_UnsignedLongLong v = 0;
        const auto r = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end pointer is compared as well. A value beyond 64 bits comes back as an error code.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
            return false;
        }
        literal.kind = DDS_TK_ULONGLONG;
        literal.value.ull = v;
    } else if (text.find_first_of(".eE") != std::string::npos) {
        double v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
            return false;
        }
        literal.kind = DDS_TK_DOUBLE;
        literal.value.d = v;
    } else {
        DDS_UnsignedLongLong v = 0;
        // The base is fixed, so a leading zero does not mean octal: 010 is ten.
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
            return false;
        }
        literal.kind = DDS_TK_ULONGLONG;
        literal.value.ull = v;
        if (out.kind == DDS_TK_LONGLONG && v > static_cast<DDS_UnsignedLongLong>(INT64_MAX)) {
            // Only the magnitude of the smallest value, negated by the
            // caller, may exceed the signed range.
            if (!negated || v != static_cast<DDS_UnsignedLongLong>(INT64_MAX) + 1) {
                return false;
            }
            // INT64_MIN is its own negation in 64 bits: evaluateUnary computes 0 - 2^63 modulo
            // 2^64, which is 2^63 again, so -9223372036854775808 comes out right.
            out.value.ll = INT64_MIN;
            return true;
        }
    }
    return convert(literal, out);
}

// Declared ahead because a parenthesis in evaluateUnary restarts the descent at its top level.
int evaluateOr(Evaluator &ev, DDS_ExpressionValue &value);

int doubleOperatorFailure(Evaluator &ev, const char *what, const char *invalid) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, OVX_LOG_INVALID_s, what);
    return fail(ev, invalid);
}

// Reads one operand with at most one prefix operator, so -5 is accepted and - -5 is not.
// value.kind comes in as the wanted kind, and the operand is computed directly in value.
int evaluateUnary(Evaluator &ev, DDS_ExpressionValue &value) {
    char prefix = '\0';
    if (isOperator(ev, '+') || isOperator(ev, '-') || isOperator(ev, '~')) {
        prefix = ev.token[0];
        if (prefix == '~' && value.kind == DDS_TK_DOUBLE) {
            return doubleOperatorFailure(ev, "bitflip operator on a float or double", "invalid bitflip operator");
        }
        if (int rc = nextToken(ev); rc != 0) {
            return rc;
        }
        if (!isOperator(ev, '(') && ev.kind != TokenKind::Number && ev.kind != TokenKind::Name &&
            ev.kind != TokenKind::Char) {
            return fail(ev, "expected '(' or number");
        }
    }
    if (isOperator(ev, '(')) {
        if (int rc = nextToken(ev); rc != 0) {
            return rc;
        }
        if (isOperator(ev, ')')) {
            return fail(ev, "empty parenthesis expression");
        }
        if (int rc = evaluateOr(ev, value); rc != 0) {
            return rc;
        }
        if (!isOperator(ev, ')')) {
            return fail(ev, "expected ')'");
        }
    } else if (ev.kind == TokenKind::Number || ev.kind == TokenKind::Char) {
        // The minus sign is passed on only to permit the magnitude 2^63; the number comes back
        // without its sign and is negated further down.
        if (!numberValue(ev.token, prefix == '-', value)) {
            return fail(ev, "invalid number");
        }
    } else if (ev.kind == TokenKind::Name) {
        DDS_ExpressionValue named{};
        // Compared before the lookup and without regard to case, so a constant named True cannot
        // be reached by that name.
        if (strcasecmp(ev.token.c_str(), "true") == 0 || strcasecmp(ev.token.c_str(), "false") == 0) {
            named.kind = DDS_TK_ULONGLONG;
            named.value.ull = strcasecmp(ev.token.c_str(), "true") == 0 ? 1 : 0;
        } else {
            const int rc = DDS_XMLTypeCode_get_const_value(ev.object, ev.token.c_str(), &named, ev.report);
            if (rc != 0) {
                if (ev.report) {
                    // The lookup's own code is returned rather than the one from fail, which lets
                    // the entry function tell an unresolved name from malformed text.
                    const std::string message = "error getting expression value of '" + ev.token + "'";
                    fail(ev, message.c_str());
                }
                return rc;
            }
        }
        if (!convert(named, value)) {
            return fail(ev, "value of the constant does not fit the expression's type");
        }
    } else {
        return fail(ev, "expected '(' or number");
    }
    if (prefix == '-') {
        if (value.kind == DDS_TK_DOUBLE) {
            value.value.d = -value.value.d;
        } else {
            // Unsigned subtraction wraps with defined behaviour and yields the two's complement
            // negative for the signed kind. Negating value.ll itself would overflow for the
            // smallest value.
            value.value.ull = 0 - value.value.ull;
        }
    } else if (prefix == '~') {
        value.value.ull = ~value.value.ull;
    }
    return nextToken(ev);
}

// Folds from the left into value: 20 / 2 * 5 gives 10 and then 50. Reading the right operand with
// evaluateUnary, not with this function, is what produces that grouping.
int evaluateMult(Evaluator &ev, DDS_ExpressionValue &value) {
    if (int rc = evaluateUnary(ev, value); rc != 0) {
        return rc;
    }
    while (isOperator(ev, '*') || isOperator(ev, '/') || isOperator(ev, '%')) {
        const char op = ev.token[0];
        if (op == '%' && value.kind == DDS_TK_DOUBLE) {
            return doubleOperatorFailure(ev, "modulo operator on a float or double", "invalid modulo operator");
        }
        if (int rc = nextToken(ev); rc != 0) {
            return rc;
        }
        DDS_ExpressionValue right{};
        right.kind = value.kind;
        if (int rc = evaluateUnary(ev, right); rc != 0) {
            return rc;
        }
        if (value.kind == DDS_TK_DOUBLE) {
            value.value.d = op == '*' ? value.value.d * right.value.d : value.value.d / right.value.d;
            continue;
        }
        if (op != '*' && right.value.ull == 0) {
            return fail(ev, op == '/' ? "division by zero" : "remainder by zero");
        }
        if (value.kind == DDS_TK_LONGLONG) {
            const DDS_LongLong a = value.value.ll;
            const DDS_LongLong b = right.value.ll;
            if (op == '*') {
                // The low 64 bits of a product are the same for signed and unsigned operands, so
                // this gives the signed result and wraps where a signed multiply would be
                // undefined.
                value.value.ull = value.value.ull * right.value.ull;
            } else if (b == -1) {
                // INT64_MIN divided by -1 overflows, for / and % alike. The quotient is negated in
                // unsigned arithmetic instead, and a remainder by -1 is zero for any dividend.
                value.value.ll = op == '/' ? static_cast<DDS_LongLong>(0 - static_cast<DDS_UnsignedLongLong>(a)) : 0;
            } else {
                value.value.ll = op == '/' ? a / b : a % b;
            }
        } else {
            const DDS_UnsignedLongLong a = value.value.ull;
            const DDS_UnsignedLongLong b = right.value.ull;
            value.value.ull = op == '*' ? a * b : (op == '/' ? a / b : a % b);
        }
    }
    return 0;
}

// The same left fold one level up: in 2 + 3 * 4 the right operand is read by evaluateMult as 12,
// and the result is 14.
int evaluateAdd(Evaluator &ev, DDS_ExpressionValue &value) {
    if (int rc = evaluateMult(ev, value); rc != 0) {
        return rc;
    }
    while (isOperator(ev, '+') || isOperator(ev, '-')) {
        const char op = ev.token[0];
        if (int rc = nextToken(ev); rc != 0) {
            return rc;
        }
        DDS_ExpressionValue right{};
        right.kind = value.kind;
        if (int rc = evaluateMult(ev, right); rc != 0) {
            return rc;
        }
        if (value.kind == DDS_TK_DOUBLE) {
            value.value.d = op == '+' ? value.value.d + right.value.d : value.value.d - right.value.d;
        } else {
            value.value.ull = op == '+' ? value.value.ull + right.value.ull : value.value.ull - right.value.ull;
        }
    }
    return 0;
}

// The integer-only levels, lowest first after add: shift, and, xor, or.
struct BitLevel {
    char op;
    const char *doubleMessage;
    const char *invalidMessage;
};

// The row index is the level that evaluateLevel takes: 0 binds tightest and evaluateOr starts at
// 3, so reordering the rows changes precedence. Row 0 names only '<'; evaluateLevel adds '>' to
// it.
constexpr BitLevel kLevels[] = {
    {'<', "left-shift operator on a float or double", "invalid left-shift operator"},
    {'&', "& operator on a float or double", "invalid & operator"},
    {'^', "^ operator on a float or double", "invalid ^ operator"},
    {'|', "| operator on a float or double", "invalid | operator"},
};

// Operands come from the next lower level, and below level 0 from evaluateAdd. For 1 | 6 & 3,
// level 3 reads 1, takes its right operand through level 1 as 6 & 3 = 2, and gives 3.
int evaluateLevel(Evaluator &ev, DDS_ExpressionValue &value, int level) {
    auto lower = [&](DDS_ExpressionValue &v) {
        return level == 0 ? evaluateAdd(ev, v) : evaluateLevel(ev, v, level - 1);
    };
    if (int rc = lower(value); rc != 0) {
        return rc;
    }
    const BitLevel &info = kLevels[level];
    while (isOperator(ev, info.op) || (level == 0 && isOperator(ev, '>'))) {
        const char op = ev.token[0];
        if (value.kind == DDS_TK_DOUBLE) {
            if (op == '>') {
                return doubleOperatorFailure(ev, "right-shift operator on a float or double",
                                             "invalid right-shift operator");
            }
            return doubleOperatorFailure(ev, info.doubleMessage, info.invalidMessage);
        }
        if (int rc = nextToken(ev); rc != 0) {
            return rc;
        }
        DDS_ExpressionValue right{};
        right.kind = value.kind;
        if (int rc = lower(right); rc != 0) {
            return rc;
        }
        // C++ leaves shifts by 64 or more undefined, so the count is reduced: 1 << 65 shifts by 1
        // and gives 2, and a signed count of -1 shifts by 63.
        const unsigned shift = static_cast<unsigned>(right.value.ull % 64);
        switch (op) {
            case '<':
                value.value.ull <<= shift;
                break;
            case '>':
                if (value.kind == DDS_TK_LONGLONG) {
                    // Shifting the signed member keeps the sign, -8 >> 1 giving -4, while the
                    // unsigned branch fills with zeros.
                    value.value.ll >>= shift;
                } else {
                    value.value.ull >>= shift;
                }
                break;
            case '&':
                value.value.ull &= right.value.ull;
                break;
            case '^':
                value.value.ull ^= right.value.ull;
                break;
            default:
                value.value.ull |= right.value.ull;
                break;
        }
    }
    return 0;
}

int evaluateOr(Evaluator &ev, DDS_ExpressionValue &value) { return evaluateLevel(ev, value, 3); }

}  // namespace

// value->kind must hold the wanted kind on entry. The number counts only when 0 is returned: an
// error found late leaves an intermediate result, as the text 7 ) leaves 7.
int DDS_XMLObject_evaluate_expression(DDS_XMLObject *object, DDS_ExpressionValue *value, const char *text, bool report,
                                      DDS_Long line, OVXXMLContext *) {
    value->value.ull = 0;
    Evaluator ev{object, report, text, text, TokenKind::End, std::string(), 0};
    int rc = 0;
    try {
        rc = nextToken(ev);
        if (rc == 0 && ev.kind == TokenKind::End) {
            rc = fail(ev, "empty expression");
        } else if (rc == 0) {
            rc = evaluateOr(ev, *value);
            if (rc == 0 && ev.kind != TokenKind::End) {
                // pos already lies behind the leftover token. For 1 2 it stands at 3, and moving
                // it back to tokenColumn reports column 2, where the 2 begins.
                ev.pos = ev.start + ev.tokenColumn;
                rc = fail(ev, "unexpected token after the expression");
            }
        }
    } catch (...) {
        rc = DDS_XML_EXPRESSION_INTERNAL;
    }
    if (rc == 0) {
        if (object != nullptr && DDS_XMLTag_equalsIgnoringCaseI(OVXXMLObject_getTagName(object), "const")) {
            // The cast relies on the tag test before it, which shows that object is a
            // DDS_XMLConst. The flag is set on success only.
            reinterpret_cast<DDS_XMLConst *>(object)->evaluated = true;
        }
        return 0;
    }
    // Without report an unresolved name returns silently and the caller decides what to do about
    // it; malformed text is logged either way.
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED && !report) {
        return rc;
    }
    if (rc == DDS_XML_EXPRESSION_MALFORMED || rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                         "error evaluating const expression");
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, kMethod, OVX_LOG_ANY_s, "error evaluating const expression");
    }
    return rc;
}
