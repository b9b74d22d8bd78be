// The priority filter ("DDSPRIFLTR"): selects samples by the priority in
// their filter information, with expressions such as
// "( @priority >= 5 AND @priority < 10 ) OR @priority = 0": blank-separated
// words, keywords in any case, integer constants in C notation.
//
// The compiled program lists the comparisons in the order of the text, each
// with the group (parenthesized run) it stands in; groups keep their
// parent, so two groups side by side stay two groups. Within a group AND
// binds tighter than OR.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "dds_c/dds_c_sqlfilter.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "src/runtime/Arguments.h"

namespace {

// One comparison of the text together with its place in the nesting. The array stays flat, and
// evaluateGroup recovers the nesting from group and the program's parents table. For "( @priority
// >= 5 AND @priority < 10 ) OR @priority = 0" the entries are {4, 5, 1, 1, 1}, {3, 10, 0, 1, 1}
// and {6, 0, 0, 0, 0}.
struct PriorityExpression {
    DDS_Long opcode;  // 0 ends the program
    DDS_LongLong value;
    // For the last comparison in a parenthesis this is the word after the closing one, so it also
    // joins the whole group to what follows. It stays 0 at the end of the text.
    DDS_Long conjunction;  // joins to the next comparison: 0 OR, 1 AND
    DDS_Long level;        // parentheses open around the comparison
    DDS_Long group;        // innermost group; 0 is the whole expression
};

// The index is the opcode that compile stores and holds decodes, so this order and the cases there
// must change together.
const char *const kOperators[] = {"NOP", "<>", "<=", "<", ">=", ">", "="};
// Indexed by the negated error code: -4 gives "UNMATCHED_NESTING". The order has to match the
// codes below.
const char *const kErrorNames[] = {
    "OK", "SYNTAX_ERROR", "EMPTY_EXPRESSION", "INVALID_EXPRESSION", "UNMATCHED_NESTING", "ALLOCATON_ERROR"};

enum { SYNTAX_ERROR = -1, EMPTY_EXPRESSION = -2, UNMATCHED_NESTING = -4, ALLOCATION_ERROR = -5 };

}  // namespace

// Owns both arrays. parents[0] is -1, and any other group has a parent with a lower number than
// its own, so climbing through the table ends at group 0.
struct DDS_PriFilterProgram {
    PriorityExpression *expressions;
    DDS_Long count;
    DDS_Long *parents;  // parent group of each group
};

namespace {

// Takes null, so a caller can pass an old program that does not exist.
void freeProgram(DDS_PriFilterProgram *program) {
    if (program != nullptr) {
        OVXOsapiHeap_freeArray(program->expressions);
        OVXOsapiHeap_freeArray(program->parents);
        OVXOsapiHeap_freeStructure(program);
    }
}

// p is the sample's priority and v the constant; swapping them would turn the ordering operators
// round. ok tells an unknown opcode apart from a comparison that is simply false.
bool holds(DDS_Long opcode, DDS_LongLong p, DDS_LongLong v, bool *ok) {
    *ok = true;
    switch (opcode) {
        case 1:
            return p != v;
        case 2:
            return p <= v;
        case 3:
            return p < v;
        case 4:
            return p >= v;
        case 5:
            return p > v;
        case 6:
            return p == v;
        default:
            *ok = false;
            return false;
    }
}

// Whether group lies inside ancestor (or is it).
bool within(const DDS_PriFilterProgram *program, DDS_Long group, DDS_Long ancestor) {
    for (int depth = 0; group >= 0 && depth < 100000; ++depth) {
        if (group == ancestor) {
            return true;
        }
        // Group 0 has no parent to look up, so the climb ends there with -1, which matches no
        // ancestor.
        group = group == 0 ? -1 : program->parents[group];
    }
    return false;
}

// The child of ancestor on the way to group.
DDS_Long childToward(const DDS_PriFilterProgram *program, DDS_Long group, DDS_Long ancestor) {
    // group must lie strictly below ancestor, or the climb would run past group 0. evaluateGroup
    // makes sure of it by testing within and e.group != group first. With parents {-1, 0, 1},
    // going from group 2 toward 0 gives 1.
    while (program->parents[group] != ancestor) {
        group = program->parents[group];
    }
    return group;
}

// Evaluates the run of entries inside group from *position and leaves *position at the first entry
// after it. result holds the value so far. For the example in the struct above and priority 12,
// group 1 gives true AND false, so false; the OR then brings in 12 = 0, and the whole is false.
bool evaluateGroup(const DDS_PriFilterProgram *program, DDS_Long group, DDS_Long *position, DDS_LongLong priority) {
    bool result = true;
    bool orPending = false;
    DDS_Long k = *position;
    while (k < program->count && within(program, program->expressions[k].group, group)) {
        if (orPending && result) {
            ++k;  // a TRUE run met an OR: the group is TRUE
            continue;
        }
        const PriorityExpression &e = program->expressions[k];
        bool value;
        if (e.group != group) {
            // A deeper entry starts a nested group. It is entered one level at a time, since
            // several parentheses may open before the same comparison, and the call moves k past
            // the nested run.
            value = evaluateGroup(program, childToward(program, e.group, group), &k, priority);
        } else {
            if (e.opcode == 0) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "DDS_PriFilter_evaluateCompoundExpression",
                                 OVX_LOG_ANY_FAILURE_s, "overrun expression length");
                *position = k;
                return false;
            }
            bool ok;
            value = holds(e.opcode, priority, e.value, &ok);
            if (!ok) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "DDS_PriFilter_evaluateCompoundExpression",
                                 OVX_LOG_ANY_FAILURE_s, "illegal opcode in expression");
                *position = k;
                return false;
            }
            ++k;
        }
        // After an OR, result is known to be false here, so this starts a new AND run with value.
        // That gives AND its tighter binding: in A OR B AND C with A false, result becomes B and
        // is then joined with C.
        result = orPending ? (result || value) : (result && value);
        // k - 1 is the entry just consumed, or the last one of a nested group, whose conjunction
        // is the word after its closing parenthesis.
        orPending = program->expressions[k - 1].conjunction == 0;
    }
    *position = k;
    return result;
}

// Single pass over the words. Returns 0 and hands the program to the caller through out, or
// returns a negative code, frees everything and leaves out untouched.
DDS_Long compile(const char *expression, DDS_PriFilterProgram **out) {
    if (expression == nullptr || expression[0] == '\0') {
        return EMPTY_EXPRESSION;
    }
    const std::size_t length = std::strlen(expression);
    // The shortest comparison, "@priority = 0", takes 13 characters and each further one at least
    // 17 with its " OR ". So 13 characters give room for 1 and 30 for 2, enough for any valid
    // text; the extra entry allocated below is for the end mark.
    const std::size_t capacity = (length + 3) / 15;
    auto *program = OVXOsapiHeap_allocateStructure<DDS_PriFilterProgram>("Program");
    if (program == nullptr) {
        return ALLOCATION_ERROR;
    }
    program->count = 0;
    program->expressions = OVXOsapiHeap_allocateArray<PriorityExpression>(capacity + 1, "struct PriorityExpression");
    // A group needs at least one "(" in the text, so length + 1 entries also cover group 0.
    program->parents = OVXOsapiHeap_allocateArray<DDS_Long>(length + 1, "DDS_Long");
    char *copy = OVXOsapiHeap_allocateString(length);
    auto fail = [&](DDS_Long code) {
        OVXOsapiHeap_freeString(copy);
        freeProgram(program);
        return code;
    };
    if (program->expressions == nullptr || program->parents == nullptr || copy == nullptr) {
        return fail(ALLOCATION_ERROR);
    }
    // strtok_r writes into its input, so the words are cut from a copy and the caller's expression
    // stays unchanged.
    std::memcpy(copy, expression, length + 1);
    program->parents[0] = -1;
    DDS_Long groups = 1;
    DDS_Long current = 0;
    DDS_Long depth = 0;
    char *save = nullptr;
    char *token = strtok_r(copy, " ", &save);
    if (token == nullptr) {
        return fail(UNMATCHED_NESTING);
    }
    auto next = [&] { return strtok_r(nullptr, " ", &save); };
    // Group numbers are not reused after closing, which keeps "( A ) OR ( B )" as groups 1 and 2,
    // both with parent 0.
    auto open = [&] {
        program->parents[groups] = current;
        current = groups++;
        ++depth;
    };
    auto close = [&] {
        if (depth == 0) {
            return false;
        }
        current = program->parents[current];
        --depth;
        return true;
    };
    for (;;) {
        // Expecting a comparison.
        while (token[0] == '(') {
            open();
            if (token[1] == '\0') {
                token = next();
                if (token == nullptr) {
                    return fail(UNMATCHED_NESTING);
                }
            } else {
                // The parenthesis may touch the next word, as in "(@priority" or "((@priority";
                // stepping over one character lets the loop look at the rest.
                ++token;
            }
        }
        if (strcasecmp(token, "@priority") != 0) {
            return fail(SYNTAX_ERROR);
        }
        if (static_cast<std::size_t>(program->count) >= capacity) {
            return fail(ALLOCATION_ERROR);
        }
        PriorityExpression &e = program->expressions[program->count];
        // The conjunction starts as 0 and is filled in once the word after this comparison, and
        // after any closing parentheses, has been read.
        e = PriorityExpression{0, 0, 0, depth, current};
        if ((token = next()) == nullptr) {
            return fail(UNMATCHED_NESTING);
        }
        for (DDS_Long op = 1; op <= 6; ++op) {
            if (std::strcmp(token, kOperators[op]) == 0) {
                e.opcode = op;
            }
        }
        if (e.opcode == 0) {
            return fail(SYNTAX_ERROR);
        }
        if ((token = next()) == nullptr) {
            return fail(UNMATCHED_NESTING);
        }
        char *end = nullptr;
        // strtoll reports overflow through errno but does not clear it, so an older ERANGE would
        // refuse a good constant. Base 0 gives C notation: "0x10" is 16 and "010" is 8.
        errno = 0;
        const long long value = std::strtoll(token, &end, 0);
        if (end == token || errno == ERANGE) {
            return fail(SYNTAX_ERROR);
        }
        e.value = value;
        ++program->count;
        // Handles a parenthesis that touches the constant, as in "5)"; one that stands apart is a
        // word of its own and is met in the loop below.
        if (*end == ')' && !close()) {
            return fail(UNMATCHED_NESTING);
        }
        // After a comparison.
        for (;;) {
            if ((token = next()) == nullptr) {
                if (depth != 0) {
                    return fail(UNMATCHED_NESTING);
                }
                // The end mark lies outside count and uses the extra entry of the array.
                program->expressions[program->count] = PriorityExpression{0, 0, 0, 0, 0};
                OVXOsapiHeap_freeString(copy);
                *out = program;
                return 0;
            }
            if (token[0] == ')') {
                if (!close()) {
                    return fail(UNMATCHED_NESTING);
                }
                continue;
            }
            if (strcasecmp(token, "OR") == 0 || strcasecmp(token, "AND") == 0) {
                // e is still the comparison just read, even when parentheses were closed in
                // between, which is what evaluateGroup relies on.
                e.conjunction = strcasecmp(token, "AND") == 0 ? 1 : 0;
                if ((token = next()) == nullptr) {
                    return fail(UNMATCHED_NESTING);
                }
                break;
            }
            // A comparison without a conjunction before the next one (also
            // one that opens a parenthesis) is refused.
            return fail(SYNTAX_ERROR);
        }
    }
}

}  // namespace

extern "C" {

DDS_C_API DDS_ReturnCode_t DDS_PriFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                 const char *type_class_name, void *old_compiled) {
    (void)filter_data;
    (void)parameters;
    (void)type_code;
    (void)type_class_name;
    if (DDS_Argument_isMissingI(compiled_out, DDS_SUBMODULE_MASK_TOPIC, "DDS_PriFilter_compile", "compiled_out")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compiled_out = nullptr;
    // The old program is released before compiling, so it is gone even when the new expression is
    // refused; the caller is then left with the null set above.
    freeProgram(static_cast<DDS_PriFilterProgram *>(old_compiled));
    DDS_PriFilterProgram *program = nullptr;
    const DDS_Long code = compile(expression, &program);
    if (code != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "DDS_PriFilter_compile", OVX_LOG_ANY_FAILURE_ss,
                         "PRIORITY FILTER compiler failed with error-code ", kErrorNames[-code]);
        return DDS_RETCODE_ERROR;
    }
    *compiled_out = program;
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_Boolean DDS_PriFilter_evaluateCompoundExpression(const DDS_PriFilterProgram *program, DDS_Long *position,
                                                               DDS_LongLong priority) {
    if (program == nullptr || position == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return evaluateGroup(program, 0, position, priority) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_PriFilter_evaluate(void *filter_data, void *compiled, const void *sample,
                                             const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    (void)sample;
    // Without a program or sample information there is no priority to test, and the sample does
    // not pass.
    if (compiled == nullptr || sample_info == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long position = 0;
    return DDS_PriFilter_evaluateCompoundExpression(static_cast<DDS_PriFilterProgram *>(compiled), &position,
                                                    sample_info->priority);
}

DDS_C_API void DDS_PriFilter_finalize(void *filter_data, void *compiled) {
    (void)filter_data;
    freeProgram(static_cast<DDS_PriFilterProgram *>(compiled));
}

DDS_C_API DDS_Boolean DDS_PriFilter_query(void *filter_data, void *compiled) {
    (void)filter_data;
    (void)compiled;
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
