// The SQL filter's code generator. The grammar's actions build a table of
// condition nodes (comparisons, AND, OR; NOT is folded into the nodes at
// once by De Morgan's rules); once the expression is accepted the tree is
// emitted as a program of fixed-width instructions with short-circuit
// jumps, in which a comparison of a missing member (unknown) counts as
// false wherever it stands.
//
// Program slots are 8 bytes. An instruction word (low 32 bits of its slot)
// has the opcode in bits 28-31. Compare and match: left kind bits 17-27,
// right kind 6-16, left class 3-5, right class 0-2, followed by the left
// and right operand slots (a second slot with the length for octet
// strings). Branches: relation bits 25-27, forward displacement in slots
// bits 0-24. Return: bits 0-27 the result.
#include <algorithm>
#include <cstring>
#include <new>

#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "core/osapi/Heap.h"

namespace {

// Turns parser callbacks into a self-contained compiled filter. Symbol constructors hand out
// operands, the compare functions copy those operands into nodes, create_parent joins nodes by
// index, and negate_subtree rewrites a finished subtree in place. The generator object carries the
// shared state between calls: the node table, the literal bytes, the current root, the last error
// and the key and GUID summary flags. Children must be created before their parent, and emission
// comes last, because it reads the root and takes over the context's union tables. Emission walks
// the tree into an Emitter, resolves labels to displacements, then packs everything into one heap
// block that DDS_SqlFilter_freeCompiledI later gives back.
const DDS_Long NEGATE_RELATION[8] = {0, 6, 5, 4, 3, 2, 1, 7};

// A symbol with neither flag came from the lookup callback. Literals live in the generator's own
// three-entry array and parameters in its parameter table, so neither kind may be passed to
// symbol_free.
bool isMemberSymbol(const DDS_SqlFilterSymbol *s) {
    return (s->kind & (DDS_SQLFILTER_KIND_LITERAL | DDS_SQLFILTER_KIND_PARAMETER)) == 0;
}

// Accepts null and ignores literals and parameters, so error paths can call it on whatever
// operands they hold.
void release(DDS_SqlFilterGenerator *g, DDS_SqlFilterSymbol *s) {
    if (s != nullptr && isMemberSymbol(s) && g->qos.symbol_free != nullptr) {
        g->qos.symbol_free(s);
    }
}

bool inSet(DDS_UnsignedLong kind, std::initializer_list<DDS_UnsignedLong> set) {
    return std::find(set.begin(), set.end(), kind) != set.end();
}

bool isSigned32(DDS_UnsignedLong k) { return inSet(k, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_INT8}); }
bool isUnsigned32(DDS_UnsignedLong k) {
    return inSet(k, {DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_OCTET, DDS_TK_UINT8, DDS_TK_ENUM});
}
bool isFloating(DDS_UnsignedLong k) { return k == DDS_TK_FLOAT || k == DDS_TK_DOUBLE; }
bool isStringFamily(DDS_UnsignedLong k) { return inSet(k, {DDS_TK_CHAR, DDS_TK_STRING, DDS_TK_WCHAR, DDS_TK_WSTRING}); }
bool isInteger(DDS_UnsignedLong k) {
    return isSigned32(k) || isUnsigned32(k) || k == DDS_TK_LONGLONG || k == DDS_TK_ULONGLONG;
}

// Kinds that may be compared. Integers of any signedness and width compare
// by value; unsigned and 64-bit integers do not compare with floating
// point numbers.
bool compatible(DDS_UnsignedLong l, DDS_UnsignedLong r) {
    // Equal kinds pass here whatever they are, which is how boolean with boolean and octets with
    // octets get through, since no family below covers them. A null literal is accepted against
    // every kind.
    if (l == r || l == DDS_TK_NULL || r == DDS_TK_NULL) {
        return true;
    }
    if (isStringFamily(l)) {
        return isStringFamily(r);
    }
    // The rule is symmetric: float against long passes from either side, while float against
    // unsigned long or long long fails from either side.
    if (isFloating(l)) {
        return isFloating(r) || isSigned32(r);
    }
    if (isSigned32(l)) {
        return isInteger(r) || isFloating(r);
    }
    if (isUnsigned32(l) || l == DDS_TK_LONGLONG || l == DDS_TK_ULONGLONG) {
        return isInteger(r);
    }
    return false;
}

// Gives null when the symbol carries no type information; the caller treats that as a mismatch.
const char *enumName(const DDS_SqlFilterSymbol *s) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return s->type_info == nullptr ? nullptr : DDS_TypeCode_name(s->type_info, &ex);
}

// Literals rotate through three slots, so a returned pointer stays good until the third following
// literal overwrites it. That covers a comparison or a BETWEEN range, because compare_symbols
// copies its operands into the node. The slot is cleared first so that no next link, meta field or
// length survives from its previous use.
DDS_SqlFilterSymbol *nextLiteral(DDS_SqlFilterGenerator *g) {
    DDS_SqlFilterSymbol *s = &g->literals[g->next_literal];
    g->next_literal = (g->next_literal + 1) % 3;
    std::memset(s, 0, sizeof(*s));
    s->is_key = -1;
    return s;
}

// These meta fields decide whether a filter can keep guid_only set; zero, the value in a fresh
// literal, is not among them.
bool isGuidMeta(DDS_Long field) { return field == 1 || field == 4 || field == 7 || field == 8 || field == 9; }

// Node table growth follows the QoS steps.
bool pushNode(DDS_SqlFilterGenerator *g, const DDS_SqlFilterNode &node) {
    try {
        // Reserving by hand replaces the vector's own growth policy with a fixed step: at capacity
        // 32 with an increment of 16 the next capacity is at least 48. Growth may move the table,
        // so nodes refer to each other by index and references must not be held across a push.
        if (g->nodes.size() == g->nodes.capacity()) {
            g->nodes.reserve(g->nodes.capacity() + static_cast<std::size_t>(g->qos.nodes_increment));
        }
        g->nodes.push_back(node);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Zero is a valid node index, so an absent child has to be marked with -1 after the clearing.
void initNode(DDS_SqlFilterNode *n) {
    std::memset(n, 0, sizeof(*n));
    n->left = -1;
    n->right = -1;
}

}  // namespace

extern "C" {

// Copies the QoS by value, so later calls read the callbacks and limits from the generator's copy.
// The two reserve calls affect capacity and leave existing entries alone.
void DDS_SqlFilterGenerator_resetI(DDS_SqlFilterGenerator *self, const DDS_SqlFilterGeneratorQos *qos) {
    self->qos = *qos;
    self->nodes.reserve(static_cast<std::size_t>(qos->max_nodes));
    self->parameters.reserve(static_cast<std::size_t>(qos->max_symbols));
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_lookupI(DDS_SqlFilterGenerator *self, const char *start, const char *end,
                                                    int null_comparison) {
    DDS_SqlFilterSymbol *s = self->qos.symbol_lookup(start, end, self->context, null_comparison);
    if (s != nullptr) {
        // Drops the bits outside the kind mask, so the literal and parameter flags cannot make a
        // looked-up member escape release.
        s->kind &= DDS_SQLFILTER_KIND_MASK;
    }
    return s;
}

int DDS_SqlFilterSymbol_is_string_memberI(const DDS_SqlFilterSymbol *symbol) {
    return symbol != nullptr && symbol->kind == DDS_TK_STRING;
}

void DDS_SqlFilterGenerator_release_symbolI(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *symbol) {
    release(self, symbol);
}

// Checks the operand pair, then appends a comparison node and returns its index, or returns -1
// with error set. When release_members is set, both operands are released on success and on
// failure alike, so the caller must not touch them afterwards. A caller that needs an operand
// again, as compare_range does, passes 0 and releases it later.
DDS_Long DDS_SqlFilterGenerator_compare_symbols(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *left,
                                                DDS_SqlFilterSymbol *right, DDS_Long relation, int release_members,
                                                int match) {
    auto done = [&](DDS_Long result) {
        if (release_members) {
            release(self, left);
            release(self, right);
        }
        return result;
    };
    if (left == nullptr || right == nullptr) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_SYMBOL;
        return done(-1);
    }
    DDS_UnsignedLong l = left->kind & DDS_SQLFILTER_KIND_MASK;
    DDS_UnsignedLong r = right->kind & DDS_SQLFILTER_KIND_MASK;
    // Booleans have no order here, so relations other than equal and not equal are refused before
    // any node is made.
    if (l == DDS_TK_BOOLEAN && r == DDS_TK_BOOLEAN && relation != DDS_SQLFILTER_REL_EQ &&
        relation != DDS_SQLFILTER_REL_NE) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_EXPRESSION;
        return done(-1);
    }
    // An enumeration member against a string literal or parameter: the
    // string names an enumerator and becomes its value.
    for (int side = 0; side < 2; ++side) {
        DDS_SqlFilterSymbol *member = side == 0 ? left : right;
        DDS_SqlFilterSymbol *text = side == 0 ? right : left;
        // A reference to l or r, so the change to DDS_TK_LONG below is seen by the compatibility
        // check and by the instruction word.
        DDS_UnsignedLong &textKind = side == 0 ? r : l;
        if ((member->kind & DDS_SQLFILTER_KIND_MASK) == DDS_TK_ENUM && isMemberSymbol(member) &&
            textKind == DDS_TK_STRING && !isMemberSymbol(text)) {
            // The text is read from the literal area by its offset and must end in a zero byte,
            // which get_symbol_string appends.
            const char *start = self->data.data() + text->value.data_offset;
            DDS_SqlFilterSymbol *enumerator = self->qos.enum_lookup == nullptr
                                                  ? nullptr
                                                  : self->qos.enum_lookup(start, start + std::strlen(start), member);
            if (enumerator == nullptr) {
                self->error = DDS_SQLFILTER_ERROR_INVALID_EXPRESSION;
                return done(-1);
            }
            // The operand changes from a data-area string to an immediate integer while keeping
            // its literal or parameter flag, so release still leaves it alone. An enumeration then
            // compares with it under the integer rule.
            text->kind = (text->kind & ~DDS_SQLFILTER_KIND_MASK) | DDS_TK_LONG;
            text->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
            text->value.integer = enumerator->value.integer;
            // The enumerator symbol was needed for its value alone and is given back at once,
            // since no node will refer to it.
            if (self->qos.symbol_free != nullptr) {
                self->qos.symbol_free(enumerator);
            }
            textKind = DDS_TK_LONG;
        }
    }
    // Two enumerations have equal kinds and would pass the first test, so their type names must
    // match as well. A missing name on either side counts as incompatible.
    if (!compatible(l, r) || (l == DDS_TK_ENUM && r == DDS_TK_ENUM &&
                              (enumName(left) == nullptr || enumName(right) == nullptr ||
                               std::strcmp(enumName(left), enumName(right)) != 0))) {
        self->error = DDS_SQLFILTER_ERROR_TYPES_NOT_COMPATIBLE;
        return done(-1);
    }
    for (DDS_SqlFilterSymbol *s : {left, right}) {
        // Emission stores last_step + 1 access steps, so a path operand needs at least step 0.
        if (s->operand_class == DDS_SQLFILTER_OPERAND_PATH && s->access.last_step < 0) {
            self->error = DDS_SQLFILTER_ERROR_INVALID_MEMORY_ACCESS;
            return done(-1);
        }
    }
    DDS_SqlFilterNode node;
    initNode(&node);
    node.kind = DDS_SQLFILTER_NODE_COMPARE;
    node.relation = relation;
    // The node keeps copies, which lets the members be freed and literal slots be reused
    // afterwards. The next links are cleared below because the symbols they point to may not
    // outlive this call.
    node.left_operand = *left;
    node.right_operand = *right;
    node.left_operand.kind = l;
    node.right_operand.kind = r;
    node.left_operand.next = nullptr;
    node.right_operand.next = nullptr;
    // The relation is left out of this word and kept in the node, to be placed in the branch that
    // follows the comparison. Negation can therefore change the relation without rebuilding the
    // instruction. As an example of the packing, a left kind of 5 adds 5 << 17 = 655360 and a
    // right kind of 3 adds 3 << 6 = 192.
    node.instruction = (match ? DDS_SQLFILTER_OP_MATCH : DDS_SQLFILTER_OP_COMPARE) << 28 | (l & 0x7FFu) << 17 |
                       (r & 0x7FFu) << 6 | static_cast<DDS_UnsignedLong>(left->operand_class & 7) << 3 |
                       static_cast<DDS_UnsignedLong>(right->operand_class & 7);
    if (!pushNode(self, node)) {
        self->error = DDS_SQLFILTER_ERROR_COMPARISON_INVALID;
        return done(-1);
    }
    self->root = static_cast<DDS_Long>(self->nodes.size() - 1);
    for (DDS_SqlFilterSymbol *s : {left, right}) {
        // One path operand that is not marked as key is enough to clear key_only for the whole
        // filter; literals do not affect it.
        if (s->operand_class == DDS_SQLFILTER_OPERAND_PATH && s->is_key != 1) {
            self->key_only = 0;
        }
    }
    const bool leftGuid = isGuidMeta(left->meta_field);
    const bool rightGuid = isGuidMeta(right->meta_field);
    // guid_only survives while each comparison has a GUID field on at least one side and all of
    // them name the same field. The first one seen is remembered: after field 4, a comparison on
    // field 7 clears the flag, and so does a single comparison of 4 with 7.
    if (!leftGuid && !rightGuid) {
        self->guid_only = 0;
    } else if (self->guid_only) {
        if (self->guid_field == 0) {
            self->guid_field = leftGuid ? left->meta_field : right->meta_field;
        }
        if ((leftGuid && left->meta_field != self->guid_field) ||
            (rightGuid && right->meta_field != self->guid_field)) {
            self->guid_only = 0;
        }
    }
    return done(self->root);
}

// Expresses a range as two comparisons under an AND: x between 3 and 7 becomes x >= 3 AND x <= 7.
// The upper bound is expected in low->next, where rangeI puts it.
DDS_Long DDS_SqlFilterGenerator_compare_range(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *member,
                                              DDS_SqlFilterSymbol *low) {
    DDS_SqlFilterSymbol *high = low == nullptr ? nullptr : low->next;
    if (member == nullptr || low == nullptr || high == nullptr) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_SYMBOL;
        release(self, member);
        release(self, low);
        release(self, high);
        return -1;
    }
    // The member takes part in both comparisons, so neither call may release it; all three symbols
    // are released together once both are done.
    const DDS_Long lower = DDS_SqlFilterGenerator_compare_symbols(self, member, low, DDS_SQLFILTER_REL_GE, 0, 0);
    const DDS_Long upper =
        lower == -1 ? -1 : DDS_SqlFilterGenerator_compare_symbols(self, member, high, DDS_SQLFILTER_REL_LE, 0, 0);
    release(self, member);
    release(self, low);
    release(self, high);
    if (lower == -1 || upper == -1) {
        // Replaces the more specific error set by the failing comparison.
        self->error = DDS_SQLFILTER_ERROR_COMPARISON_INVALID;
        return -1;
    }
    return DDS_SqlFilterGenerator_create_parent(self, lower, upper, 0);
}

// Both children must already be in the table. A -1 from a failed comparison is refused here, so an
// earlier failure carries upward through the grammar's actions.
DDS_Long DDS_SqlFilterGenerator_create_parent(DDS_SqlFilterGenerator *self, DDS_Long left, DDS_Long right, int is_or) {
    if (left < 0 || right < 0) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_NODE;
        return -1;
    }
    DDS_SqlFilterNode node;
    initNode(&node);
    node.kind = is_or ? DDS_SQLFILTER_NODE_OR : DDS_SQLFILTER_NODE_AND;
    node.left = left;
    node.right = right;
    if (!pushNode(self, node)) {
        self->error = DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED;
        return -1;
    }
    // Each new node becomes the root, so building from the bottom up leaves the outermost
    // connective as the root when parsing ends. Negation keeps node indexes and need not update
    // it.
    self->root = static_cast<DDS_Long>(self->nodes.size() - 1);
    return self->root;
}

DDS_Long DDS_SqlFilterGenerator_negate_subtree(DDS_SqlFilterGenerator *self, DDS_Long root) {
    if (root < 0) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_NODE;
        return -1;
    }
    // Iterative: a long chain of connectives must not exhaust the stack.
    try {
        std::vector<DDS_Long> pending{root};
        while (!pending.empty()) {
            // The reference points into the node table, not into pending, so popping and pushing
            // below leave it valid.
            DDS_SqlFilterNode &n = self->nodes[static_cast<std::size_t>(pending.back())];
            pending.pop_back();
            if (n.kind == DDS_SQLFILTER_NODE_COMPARE) {
                // The table pairs 1 with 6, 2 with 5 and 3 with 4 and leaves 0 and 7 as they are,
                // so negating twice restores the relation.
                n.relation = NEGATE_RELATION[n.relation & 7];
            } else {
                n.kind = n.kind == DDS_SQLFILTER_NODE_AND ? DDS_SQLFILTER_NODE_OR : DDS_SQLFILTER_NODE_AND;
                if (n.left >= 0) {
                    pending.push_back(n.left);
                }
                if (n.right >= 0) {
                    pending.push_back(n.right);
                }
            }
        }
    } catch (const std::bad_alloc &) {
        self->error = DDS_SQLFILTER_ERROR_OUT_OF_MEMORY;
        return -1;
    }
    return root;
}

// Appends the text and a terminating zero to the shared data area and returns a literal that holds
// its offset. An offset is used because the area may move as it grows; emission turns it into an
// address. An empty range is valid and stores just the zero byte.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_get_symbol_string(DDS_SqlFilterGenerator *self, const char *start,
                                                              const char *end) {
    if (start == nullptr || end == nullptr || end < start) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_SYMBOL;
        return nullptr;
    }
    const std::size_t length = static_cast<std::size_t>(end - start);
    // Leaves room for the terminator: with 10 bytes stored, 2147483636 characters still fit and
    // bring the area to 2147483647 bytes.
    if (length > 2147483646u - self->data.size()) {
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
    const std::size_t offset = self->data.size();
    try {
        self->data.insert(self->data.end(), start, end);
        self->data.push_back('\0');
    } catch (const std::bad_alloc &) {
        // Drops a partly added string so that the data area is as it was before the call.
        self->data.resize(offset);
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_STRING;
    s->operand_class = DDS_SQLFILTER_OPERAND_DATA;
    s->value.data_offset = static_cast<DDS_LongLong>(offset);
    return s;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_integer_literalI(DDS_SqlFilterGenerator *self, DDS_SqlFilterInteger value,
                                                             int is_64bit) {
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    if (is_64bit) {
        s->kind = DDS_SQLFILTER_KIND_LITERAL | (value.is_unsigned ? DDS_TK_ULONGLONG : DDS_TK_LONGLONG);
        s->value.integer = static_cast<DDS_LongLong>(value.bits);
    } else if (value.is_unsigned) {
        // The 32-bit forms differ in how they widen: the bits 0xFFFFFFFF become 4294967295 here
        // and -1 in the signed branch below.
        s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_ULONG;
        s->value.integer = static_cast<DDS_LongLong>(value.bits & 0xFFFFFFFFu);
    } else {
        s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_LONG;
        s->value.integer = static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(value.bits));
    }
    s->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
    return s;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_double_literalI(DDS_SqlFilterGenerator *self, double value) {
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_DOUBLE;
    s->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
    s->value.real = value;
    return s;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_boolean_literalI(DDS_SqlFilterGenerator *self, int value) {
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_BOOLEAN;
    s->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
    s->value.integer = value ? 1 : 0;
    return s;
}

// No value is set; the cleared slot leaves a zero immediate.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_null_literalI(DDS_SqlFilterGenerator *self) {
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_TK_NULL;
    s->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
    return s;
}

// &hex(...): two digits a byte, high half first; a single digit stands for
// 32 copies of itself; blanks and tabs are passed over.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_octets_literalI(DDS_SqlFilterGenerator *self, const char *digits) {
    std::size_t n = 0;
    while (digits[n] != '\0' && digits[n] != ')') {
        ++n;
    }
    const std::size_t offset = self->data.size();
    try {
        if (n == 1) {
            const char c = digits[0];
            const unsigned v =
                (c == ' ' || c == '\t') ? 0u : static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            // Sixteen equal bytes: the digit a gives 10, and 10 << 4 | 10 is 0xAA.
            self->data.insert(self->data.end(), 16, static_cast<char>(v << 4 | v));
        } else {
            int half = 0;
            unsigned byte = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const char c = digits[i];
                if (c == ' ' || c == '\t') {
                    continue;
                }
                // Setting bit 0x20 folds upper case to lower case, so F and f both give 15.
                const unsigned v = static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
                byte = half == 0 ? v << 4 : byte | v;
                if (++half == 2) {
                    self->data.push_back(static_cast<char>(byte));
                    half = 0;
                }
            }
            // An odd digit count leaves a high half waiting; it is stored with a zero low half, so
            // abc becomes 0xAB 0xC0.
            if (half == 1) {
                self->data.push_back(static_cast<char>(byte));
            }
        }
    } catch (const std::bad_alloc &) {
        self->data.resize(offset);
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
    // Nothing was added, as for empty parentheses, so there is no value to compare with.
    if (self->data.size() == offset) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_EXPRESSION;
        return nullptr;
    }
    DDS_SqlFilterSymbol *s = nextLiteral(self);
    s->kind = DDS_SQLFILTER_KIND_LITERAL | DDS_SQLFILTER_KIND_OCTETS;
    s->operand_class = DDS_SQLFILTER_OPERAND_DATA;
    s->value.data_offset = static_cast<DDS_LongLong>(offset);
    s->length = static_cast<DDS_Long>(self->data.size() - offset);
    return s;
}

// Returns a pointer into the parameter table, which stays valid until create_parameter_symbol
// enlarges that table past its capacity. Slots that exist merely as gaps are refused through
// parameter_defined.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_parameterI(DDS_SqlFilterGenerator *self, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= self->parameters.size() ||
        !self->parameter_defined[static_cast<std::size_t>(index)]) {
        self->error = DDS_SQLFILTER_ERROR_UNKNOWN_PARAM;
        return nullptr;
    }
    return &self->parameters[static_cast<std::size_t>(index)];
}

// Links the bounds so that the pair travels as one symbol to compare_range.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_rangeI(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *low,
                                                   DDS_SqlFilterSymbol *high) {
    if (low == nullptr || high == nullptr) {
        self->error = DDS_SQLFILTER_ERROR_INVALID_SYMBOL;
        return nullptr;
    }
    low->next = high;
    return low;
}

// Reports the parser's message to the log; self->error is left unchanged.
void DDS_SqlFiltererror(DDS_SqlFilterGenerator *self, DDS_SqlFilterScanner scanner, const char *message) {
    (void)self;
    (void)scanner;
    DDSLog_message(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SQLFILTER, "DDS_SqlFiltererror",
                   DDS_LOG_SQLFILTER_GRAMMER_SYNTAX_ERROR_d, message);
}

}  // extern "C"

// Defines a parameter by its index, in any order. If index 3 comes first, slots 0 to 2 are created
// too but stay undefined, and parameterI rejects them. For an existing slot just meta_field is
// reset, so the caller has to fill in the kind, class and value.
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_create_parameter_symbol(DDS_SqlFilterGenerator *self, DDS_Long index) {
    try {
        const std::size_t i = static_cast<std::size_t>(index);
        if (i >= self->parameters.size()) {
            DDS_SqlFilterSymbol empty;
            std::memset(&empty, 0, sizeof(empty));
            empty.is_key = -1;
            self->parameters.resize(i + 1, empty);
            self->parameter_defined.resize(i + 1, false);
        }
        self->parameter_defined[i] = true;
        DDS_SqlFilterSymbol *s = &self->parameters[i];
        s->meta_field = 0;
        return s;
    } catch (const std::bad_alloc &) {
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
}

// ------------------------------------------------------------- emission

namespace {

// Collects the program before its final size and address are known. Jumps are recorded by label
// number and patched later. Label 0 is the shared false exit and label 1 the shared true exit,
// which is why numbering of the inner labels begins at 2.
struct Emitter {
    DDS_SqlFilterGenerator *g;
    std::vector<std::uint64_t> code;
    std::vector<std::uint64_t> paths;                        // in 8-byte units
    std::vector<std::size_t> dataSlots;                      // slots holding data-area offsets
    std::vector<std::int64_t> labels;                        // label number -> slot, -1 unplaced
    std::vector<std::pair<std::size_t, DDS_Long>> branches;  // slot, label
    DDS_Long nextLabel = 2;

    // Binds a label to the next slot to be written. Labels skipped by the resize get -1 and remain
    // unplaced.
    void placeLabel(DDS_Long label) {
        if (static_cast<std::size_t>(label) >= labels.size()) {
            labels.resize(static_cast<std::size_t>(label) + 1, -1);
        }
        labels[static_cast<std::size_t>(label)] = static_cast<std::int64_t>(code.size());
    }
    void branch(std::uint32_t opcode, DDS_Long relation, DDS_Long label) {
        // The displacement bits stay zero here; emitI fills them in once the label's slot is
        // known.
        branches.emplace_back(code.size(), label);
        code.push_back(opcode << 28 | static_cast<std::uint32_t>(relation & 7) << 25);
    }
    void operand(const DDS_SqlFilterSymbol &s) {
        switch (s.operand_class) {
            case DDS_SQLFILTER_OPERAND_IMMEDIATE: {
                std::uint64_t slot;
                static_assert(sizeof(slot) == sizeof(s.value), "operand slot");
                // Copies the value's eight bytes unchanged, so integers and doubles go through the
                // same path.
                std::memcpy(&slot, &s.value, sizeof(slot));
                code.push_back(slot);
                break;
            }
            case DDS_SQLFILTER_OPERAND_DATA:
                // The slot number is noted because the offset must become an address once the
                // block is allocated.
                dataSlots.push_back(code.size());
                code.push_back(static_cast<std::uint64_t>(s.value.data_offset));
                break;
            default: {
                // The slot holds the record's byte offset within the path area, so it has to be
                // taken before the area grows: with 3 units present it is 24. Unlike data
                // operands, it remains an offset in the finished program.
                code.push_back(static_cast<std::uint64_t>(paths.size() * 8));
                const std::size_t steps = static_cast<std::size_t>(s.access.last_step) + 1;
                const std::size_t units =
                    (offsetof(DDS_SqlFilterPathRecord, steps) + steps * sizeof(DDS_SqlFilterAccessStep) + 7) / 8;
                const std::size_t at = paths.size();
                paths.resize(at + units, 0);
                // Must follow the resize, which may move the storage.
                auto *record = reinterpret_cast<DDS_SqlFilterPathRecord *>(paths.data() + at);
                record->last_step = s.access.last_step;
                std::memcpy(record->steps, s.access.steps, steps * sizeof(DDS_SqlFilterAccessStep));
                break;
            }
        }
        if ((s.kind & DDS_SQLFILTER_KIND_MASK) == DDS_SQLFILTER_KIND_OCTETS) {
            // Going through the 32-bit unsigned type keeps the upper half of the length slot zero.
            code.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.length)));
        }
    }
    void compare(const DDS_SqlFilterNode &n) {
        code.push_back(n.instruction);
        operand(n.left_operand);
        operand(n.right_operand);
    }
    const DDS_SqlFilterNode &node(DDS_Long i) const { return g->nodes[static_cast<std::size_t>(i)]; }
    bool isCompare(DDS_Long i) const { return node(i).kind == DDS_SQLFILTER_NODE_COMPARE; }

    // Iterative depth-first walk with an explicit stack.
    void subcode(DDS_Long root) {
        struct Frame {
            DDS_Long node, t, f, own;
            int visit;
        };
        std::vector<Frame> stack;
        auto push = [&](DDS_Long n, DDS_Long t, DDS_Long f) { stack.push_back({n, t, f, nextLabel++, 0}); };
        push(root, 1, 0);
        while (!stack.empty()) {
            Frame &top = stack.back();
            const DDS_SqlFilterNode &n = node(top.node);
            if (n.kind == DDS_SQLFILTER_NODE_COMPARE) {
                compare(n);
                stack.pop_back();
            } else if (n.kind == DDS_SQLFILTER_NODE_AND || n.kind == DDS_SQLFILTER_NODE_OR) {
                const bool isAnd = n.kind == DDS_SQLFILTER_NODE_AND;
                // Pushing may move the stack and invalidate top, so the labels are copied and
                // visit is updated before each push.
                const Frame f = top;
                if (f.visit == 0) {
                    top.visit = 1;
                    if (isAnd) {
                        // For AND, a true left side continues at the right child and a false one
                        // leaves for the false target. OR swaps the roles.
                        push(n.left, f.own, f.f);
                    } else {
                        push(n.left, f.t, f.own);
                    }
                } else if (f.visit == 1) {
                    top.visit = 2;
                    if (isCompare(n.left)) {
                        if (isAnd) {
                            // AND leaves early when the left comparison fails. The branch tests
                            // the opposite relation and is also taken on unknown, so a missing
                            // member goes to the false target.
                            branch(DDS_SQLFILTER_OP_BRANCH_OR_UNKNOWN, NEGATE_RELATION[node(n.left).relation & 7], f.f);
                        } else {
                            // OR leaves early on success. An unknown result does not take this
                            // branch and falls through to the right child.
                            branch(DDS_SQLFILTER_OP_BRANCH, node(n.left).relation, f.t);
                        }
                    }
                    placeLabel(f.own);
                    push(n.right, f.t, f.f);
                } else {
                    // After the right child there is no code of this node left to fall into, so
                    // both outcomes need an explicit jump. A connective on the right has already
                    // emitted its own jumps to the same targets.
                    if (isCompare(n.right)) {
                        if (isAnd) {
                            branch(DDS_SQLFILTER_OP_BRANCH_OR_UNKNOWN, NEGATE_RELATION[node(n.right).relation & 7],
                                   f.f);
                            branch(DDS_SQLFILTER_OP_BRANCH, DDS_SQLFILTER_REL_ALWAYS, f.t);
                        } else {
                            branch(DDS_SQLFILTER_OP_BRANCH, node(n.right).relation, f.t);
                            branch(DDS_SQLFILTER_OP_BRANCH, DDS_SQLFILTER_REL_ALWAYS, f.f);
                        }
                    }
                    stack.pop_back();
                }
            } else {
                stack.pop_back();
            }
        }
    }
};

}  // namespace

// Builds the program and returns it as one block, or returns null with error set. For a AND b with
// one-slot operands, the comparisons fill slots 0-2 and 4-6, the branches slots 3, 7 and 8, and
// the returns slots 9 (false) and 10 (true). The branch at slot 3 goes to label 0, so its
// displacement is 9 - 3 = 6.
DDS_SqlFilterCompiledData *DDS_SqlFilterGenerator_emitI(DDS_SqlFilterGenerator *self) {
    Emitter e{self, {}, {}, {}, {}, {}, 2};
    try {
        if (self->root < 0) {
            // With no expression the program is a single return of 1, so every sample passes.
            e.code.push_back(0x10000001u);
        } else {
            e.subcode(self->root);
            // A lone comparison has no parent to add its jump. The branch goes to the true exit
            // when the relation holds; otherwise, unknown included, control falls into the false
            // exit.
            if (e.isCompare(self->root)) {
                e.branch(DDS_SQLFILTER_OP_BRANCH, e.node(self->root).relation, 1);
            }
            // The exits come after all other code, which keeps every jump forward as the
            // displacement field requires.
            e.placeLabel(0);
            e.code.push_back(0x10000000u);
            e.placeLabel(1);
            e.code.push_back(0x10000001u);
        }
    } catch (const std::bad_alloc &) {
        self->error = DDS_SQLFILTER_ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    for (const auto &b : e.branches) {
        const std::size_t label = static_cast<std::size_t>(b.second);
        // The second test covers both an unplaced label, whose -1 is below any slot, and a label
        // that lies before its branch.
        if (label >= e.labels.size() || e.labels[label] < static_cast<std::int64_t>(b.first)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, "DDS_SqlFilterGenerator_resolve_labels",
                             DDS_LOG_BAD_PARAMETER_s, "label");
            self->error = DDS_SQLFILTER_ERROR_INVALID_EXPRESSION;
            return nullptr;
        }
        const std::uint64_t displacement = static_cast<std::uint64_t>(e.labels[label]) - b.first;
        // The displacement has 25 bits, so 33554431 slots is the longest jump. A larger value
        // would run into the relation bits.
        if (displacement > 0x1FFFFFFu) {
            self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
            return nullptr;
        }
        e.code[b.first] |= displacement;
    }
    // The block holds the header, data, code, paths and union table pointers in that order. The
    // header and data sizes are rounded up to 8, so 13 data bytes take 16 and the code slots after
    // them stay aligned.
    const std::size_t header = (sizeof(DDS_SqlFilterCompiledData) + 7) / 8 * 8;
    const std::size_t dataSize = (self->data.size() + 7) / 8 * 8;
    const std::size_t codeSize = e.code.size() * 8;
    const std::size_t pathSize = e.paths.size() * 8;
    const std::size_t unions = self->context == nullptr ? 0 : self->context->union_tables.size();
    const std::size_t total = header + dataSize + codeSize + pathSize + unions * sizeof(void *);
    if (total > 0x7FFFFFFFu) {
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, total, 8, 0, 0, "DDS_SqlFilterGenerator_emitI",
                                               OVX_OSAPI_HEAP_KIND_STRUCTURE, "DDS_SqlFilterCompiledData")) {
        self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        return nullptr;
    }
    char *base = static_cast<char *>(block);
    // Besides the padding, this clears header fields not assigned below, such as programs and
    // shared_type, which the free function tests for null.
    std::memset(base, 0, total);
    auto *compiled = reinterpret_cast<DDS_SqlFilterCompiledData *>(base);
    char *data = base + header;
    auto *code = reinterpret_cast<std::uint64_t *>(data + dataSize);
    char *paths = reinterpret_cast<char *>(code) + codeSize;
    if (!self->data.empty()) {
        std::memcpy(data, self->data.data(), self->data.size());
    }
    std::memcpy(code, e.code.data(), codeSize);
    if (pathSize != 0) {
        std::memcpy(paths, e.paths.data(), pathSize);
    }
    // Adds the final address of the data area to each stored offset. From here on the program
    // contains absolute addresses, so the block cannot be relocated by copying its bytes.
    for (std::size_t slot : e.dataSlots) {
        code[slot] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data + code[slot]));
    }
    compiled->code = code;
    compiled->data = data;
    compiled->paths = paths;
    compiled->key_only = self->key_only;
    compiled->guid_only = self->guid_only;
    compiled->guid_field = self->guid_field;
    compiled->character_encoding = self->qos.character_encoding;
    compiled->unicode_normalization = self->qos.unicode_normalization;
    compiled->escaped_characters = self->qos.escaped_characters;
    compiled->union_count = static_cast<DDS_Long>(unions);
    compiled->union_tables = reinterpret_cast<DDS_SqlFilterUnionLabel **>(paths + pathSize);
    for (std::size_t i = 0; i < unions; ++i) {
        compiled->union_tables[i] = self->context->union_tables[i];
    }
    // Reached only on success; each earlier return leaves the tables with the context.
    if (self->context != nullptr) {
        // The compiled filter owns the label tables from here on.
        self->context->union_tables.clear();
        self->context->union_types.clear();
    }
    return compiled;
}

// Takes null as nothing to do. The union tables are separate allocations and are freed one by one,
// while code, data, paths and the pointer array are parts of the block itself.
void DDS_SqlFilter_freeCompiledI(DDS_SqlFilterCompiledData *compiled) {
    if (compiled == nullptr) {
        return;
    }
    for (DDS_Long i = 0; i < compiled->union_count; ++i) {
        OVXOsapiHeap_freeArray(compiled->union_tables[i]);
    }
    if (compiled->programs != nullptr) {
        DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), compiled->programs);
    }
    if (compiled->shared_type != nullptr) {
        DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory_get_instance(), compiled->shared_type);
    }
    DDS_DynamicDataPreparedType_releaseI(compiled->dynamic_type);
    // Must come last, because the steps above read their pointers from this block.
    OVXOsapiHeap_freeMemoryInternal(compiled, 0, "DDS_SqlFilter_freeCompiledI", OVX_OSAPI_HEAP_KIND_STRUCTURE, -1);
}
