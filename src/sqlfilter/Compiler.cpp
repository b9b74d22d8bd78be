// The SQL filter's compiler: checks the settings, reads the parameters (one
// literal each), checks the expression's tokens and member names, parses
// the expression (the grammar's actions drive the code generator) and lays
// out the compiled program.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "src/runtime/Arguments.h"
#include "core/osapi/Heap.h"
#include "core/log/CommonTemplates.h"
#include "core/cdr/Md5.h"
#include "SqlParser.h"

extern "C" {

// This default and the two tables after it are filled in by position, so their entries must stay
// in the order in which the structs declare their fields.
const DDS_FilterSampleInfo DDS_FILTERSAMPLEINFO_DEFAULT = {
    DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER, DDS_GUID_INITIALIZER, DDS_GUID_INITIALIZER,
    DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER, DDS_GUID_INITIALIZER, 0};

// compile copies this table when it is called without filter data. Its eight zeros are the
// alignment array, and a zero there means "not set": compile replaces it from DEFAULT_ALIGNMENT
// before the generator sees the settings.
const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_DEFAULT = {256,
                                                             32,
                                                             32,
                                                             16,
                                                             32,
                                                             16,
                                                             4,
                                                             16,
                                                             1,
                                                             {0, 0, 0, 0, 0, 0, 0, 0},
                                                             32768,
                                                             0,
                                                             DDS_SqlFilter_symbol_lookup,
                                                             DDS_SqlFilter_enum_lookup,
                                                             DDS_SqlFilter_symbol_free,
                                                             0,
                                                             2,
                                                             1,
                                                             {0, 0}};

// The three function entries are null here, and checkQos refuses null lookups and a null free
// function. Settings started from this table therefore need those functions filled in before they
// can compile anything.
const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_MIN = {
    8, 1, 2, 1, 0, 1, 0, 16, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 32768, 0, nullptr, nullptr, nullptr, 0, 2, 1, {0, 0}};

}  // extern "C"

namespace {

const char *const METHOD_NAME = "DDS_SqlFilter_compile";
// Matched by index with the alignment array of the settings: entry i is used just where the caller
// left alignment[i] at 0.
const DDS_UnsignedShort DEFAULT_ALIGNMENT[8] = {1, 2, 4, 4, 8, 8, 1, 8};

void logError(DDS_Long code) {
    DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_SQLFILTER_COMPILER_ERROR_ds, static_cast<int>(code),
                               DDS_SqlFilter_getRetcodeString(code));
}

// Returns 0 for usable settings, otherwise the first error found: lookups first, then the free
// function, then the sizes. It runs on compile's own copy, after the alignments have been filled
// in.
DDS_Long checkQos(const DDS_SqlFilterGeneratorQos &q) {
    if (q.symbol_lookup == nullptr || q.enum_lookup == nullptr) {
        return DDS_SQLFILTER_ERROR_INVALID_LOOKUP;
    }
    if (q.symbol_free == nullptr) {
        return DDS_SQLFILTER_ERROR_INVALID_FREE;
    }
    // The starting sizes of symbols and program may be 0, but their increments may not:
    // max_symbols 0 with symbols_increment 1 passes, while symbols_increment 0 is refused. The
    // node and label limits have minimums above zero, 8 and 2.
    if (q.max_nodes < 8 || q.nodes_increment < 1 || q.max_labels < 2 || q.labels_increment < 1 || q.max_symbols < 0 ||
        q.symbols_increment < 1 || q.initial_program_size < 0 || q.program_increment < 8) {
        return DDS_SQLFILTER_ERROR_INVALID_QOS;
    }
    return 0;
}

// Ties a scanner's life to a block, so each early return gives it back. Pass on the handle and not
// the struct, because a copy would delete the same handle a second time.
struct Scanner {
    DDS_SqlFilterScanner handle = nullptr;
    // Also runs when creation failed, so the handle may still be null at this point.
    ~Scanner() { DDS_SqlFilterScanner_deleteI(handle); }
};

// Result of reading a text with the scanner.
enum class ScanOutcome { OK, MALFORMED, OUT_OF_RANGE, NO_MEMORY };

// Explains a negative token, so call it on the same scanner right after nextI returned one. Causes
// other than range and memory are taken as malformed text.
ScanOutcome failureOf(DDS_SqlFilterScanner scanner) {
    switch (DDS_SqlFilterScanner_failureI(scanner)) {
        case DDS_SQLFILTER_SCAN_OUT_OF_RANGE:
            return ScanOutcome::OUT_OF_RANGE;
        case DDS_SQLFILTER_SCAN_NO_MEMORY:
            return ScanOutcome::NO_MEMORY;
        default:
            return ScanOutcome::MALFORMED;
    }
}

// Reads one parameter: exactly one literal (a number, a quoted string,
// TRUE, FALSE or NULL); an empty parameter defines nothing.
ScanOutcome readParameter(DDS_SqlFilterGenerator *g, DDS_Long index, const char *text) {
    Scanner scanner;
    // The scanner is local to this one parameter, so nothing read here affects how the next
    // parameter or the expression is scanned.
    if (DDS_SqlFilterScanner_createI(&scanner.handle, text) != 0) {
        return ScanOutcome::NO_MEMORY;
    }
    DDS_SqlFilterToken value;
    int token = DDS_SqlFilterScanner_nextI(&value, scanner.handle);
    // Token 0 is the end of the text. Returning here leaves this index without a symbol, and the
    // parameters after it keep their own indexes.
    if (token == 0) {
        return ScanOutcome::OK;
    }
    if (token < 0) {
        return failureOf(scanner.handle);
    }
    // The literal is built in a local and copied into the parameter's symbol only once the text is
    // known to end after it. A text such as "5 6" thus fails without creating a parameter symbol.
    DDS_SqlFilterSymbol literal;
    std::memset(&literal, 0, sizeof(literal));
    literal.operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
    switch (token) {
        case DDS_SQLFILTER_TOKEN_INTEGERVALUE:
            literal.kind = value.integer.is_unsigned ? DDS_TK_ULONG : DDS_TK_LONG;
            // Both branches keep the low 32 bits and differ in how they widen them: bits
            // 0xFFFFFFFF become 4294967295 when unsigned and -1 when signed. The inner casts are
            // needed for the sign to be extended from bit 31.
            literal.value.integer = value.integer.is_unsigned
                                        ? static_cast<DDS_LongLong>(value.integer.bits & 0xFFFFFFFFu)
                                        : static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(value.integer.bits));
            break;
        case DDS_SQLFILTER_TOKEN_LONGINTEGERVALUE:
            literal.kind = value.integer.is_unsigned ? DDS_TK_ULONGLONG : DDS_TK_LONGLONG;
            // An unsigned value above the signed maximum is stored as a negative number with the
            // same bits. The kind set above is what tells a reader of the symbol to take the bits
            // as unsigned, so the two must stay together.
            literal.value.integer = static_cast<DDS_LongLong>(value.integer.bits);
            break;
        case DDS_SQLFILTER_TOKEN_FLOATVALUE:
            literal.kind = DDS_TK_DOUBLE;
            literal.value.real = value.real;
            break;
        case DDS_SQLFILTER_TOKEN_TRUE:
        case DDS_SQLFILTER_TOKEN_FALSE:
            literal.kind = DDS_TK_BOOLEAN;
            // The comparison gives 1 for TRUE and 0 for FALSE.
            literal.value.integer = token == DDS_SQLFILTER_TOKEN_TRUE;
            break;
        case DDS_SQLFILTER_TOKEN_NULLVALUE:
            literal.kind = DDS_TK_NULL;
            break;
        // The scanner reports a quoted string as two tokens, whose text pointers mark where the
        // content begins and ends. A second token variable is used so that the start is not
        // overwritten.
        case DDS_SQLFILTER_TOKEN_STRINGVALUESTART: {
            DDS_SqlFilterToken end;
            if (DDS_SqlFilterScanner_nextI(&end, scanner.handle) != DDS_SQLFILTER_TOKEN_STRINGVALUEEND) {
                return ScanOutcome::MALFORMED;
            }
            DDS_SqlFilterSymbol *s = DDS_SqlFilterGenerator_get_symbol_string(g, value.text, end.text);
            if (s == nullptr) {
                return ScanOutcome::NO_MEMORY;
            }
            // Replaces the whole local, including the operand class set above, with the symbol the
            // generator made for the string. The kind has to be set after this copy or it would be
            // lost.
            literal = *s;
            literal.kind = DDS_TK_STRING;
            break;
        }
        default:
            return ScanOutcome::MALFORMED;
    }
    // Exactly one literal is allowed, so the next token has to be the end of the text. A scanner
    // error here is reported by its own cause and not as a second literal.
    token = DDS_SqlFilterScanner_nextI(&value, scanner.handle);
    if (token != 0) {
        return token < 0 ? failureOf(scanner.handle) : ScanOutcome::MALFORMED;
    }
    DDS_SqlFilterSymbol *symbol = DDS_SqlFilterGenerator_create_parameter_symbol(g, index);
    if (symbol == nullptr) {
        return ScanOutcome::NO_MEMORY;
    }
    *symbol = literal;
    // These fields are set after the copy because the copy overwrites the entire symbol. The flag
    // is added to the literal's kind with OR, so the type of the value stays readable beneath it.
    symbol->kind |= DDS_SQLFILTER_KIND_PARAMETER;
    symbol->is_key = -1;
    symbol->meta_field = 0;
    return ScanOutcome::OK;
}

// Reads every token of the expression: each must be one the grammar knows
// (a stray character would otherwise end the parse early and let the rest
// of the text go unread), and each member name must end. Collects the
// member names without their indexes (a[1].b[0x2] gives a.b).
ScanOutcome checkTokens(const char *expression, std::vector<std::string> *names) {
    // This pass has its own scanner and reads to the end of the text. The parser later starts
    // again from the beginning with another one.
    Scanner scanner;
    if (DDS_SqlFilterScanner_createI(&scanner.handle, expression) != 0) {
        return ScanOutcome::NO_MEMORY;
    }
    DDS_SqlFilterToken value;
    for (;;) {
        const int token = DDS_SqlFilterScanner_nextI(&value, scanner.handle);
        if (token == 0) {
            return ScanOutcome::OK;
        }
        if (token < 0) {
            return failureOf(scanner.handle);
        }
        if (token == DDS_SQLFILTER_TOKEN_FIELDNAMESTART) {
            // Saved before the next call, which reuses value for the end token.
            const char *start = value.text;
            if (DDS_SqlFilterScanner_nextI(&value, scanner.handle) != DDS_SQLFILTER_TOKEN_FIELDNAMEEND) {
                return ScanOutcome::MALFORMED;
            }
            std::string name;
            bool inIndex = false;
            // Copies what lies outside brackets, dots included. Dropping the indexes lets x[1] and
            // x[2] count as the same member, so both lead to the same shared type.
            for (const char *p = start; p < value.text; ++p) {
                if (*p == '[') {
                    inIndex = true;
                } else if (*p == ']') {
                    inIndex = false;
                } else if (!inIndex) {
                    name += *p;
                }
            }
            names->push_back(std::move(name));
        }
    }
}

// The key of the shared copy of a data type: its content, its name and
// the set of member names the expression uses (in any order, repeated or
// with other indexes, the same set gives the same key).
bool sharedTypeKey(const DDS_TypeCode *type, std::vector<std::string> names, DDS_TypeCodeFactoryTypeCodeKey *key) {
    // Sorting comes first because unique only removes neighbours that are equal: b, a, b becomes
    // a, b, b and then a, b.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string members;
    for (const std::string &n : names) {
        // The zero byte ends each name. Without it the sets {ab, c} and {a, bc} would both be
        // joined as "abc" and get the same key.
        members.append(n).push_back('\0');
    }
    unsigned char digest[16];
    unsigned char memberHash[16];
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // A type without a name is keyed with an empty one, so a null result is not an error here.
    const char *name = DDS_TypeCode_name(type, &ex);
    if (!OVXCdrTypeCode_computeDigest(type, digest) ||
        !OVXCdrStream_computeMd5(members.data(), members.size(), memberHash)) {
        return false;
    }
    // The two hashes have a fixed length of 16 bytes each, so the name between them needs no
    // terminator: different parts cannot run together into the same text.
    std::string keyText(reinterpret_cast<const char *>(digest), 16);
    keyText.append(name == nullptr ? "" : name);
    keyText.append(reinterpret_cast<const char *>(memberHash), 16);
    // Cleared first, so that fields and padding not set below have the same bytes in each key
    // built here.
    std::memset(key, 0, sizeof(*key));
    key->length = 16;
    key->flag = 1;
    return OVXCdrStream_computeMd5(keyText.data(), keyText.size(), key->digest);
}

// One reference to a global-list entry, given back unless taken.
struct SharedType {
    // Whoever keeps the entry must set this to null, as compile does on success. Otherwise the
    // destructor gives back a reference that is still in use.
    DDS_TypeCodeFactoryTypeCodeData *entry = nullptr;
    ~SharedType() {
        if (entry != nullptr) {
            DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory_get_instance(), entry);
        }
    }
};

// One reference to programs of the factory's cache, given back unless taken.
struct SharedPrograms {
    // Same rule as for SharedType: null means there is nothing to give back, either because the
    // request failed or because the compiled filter has taken the reference.
    OVXXCdrInterpreterPrograms *programs = nullptr;
    ~SharedPrograms() {
        if (programs != nullptr) {
            DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), programs);
        }
    }
};

// The set of programs requested for each filter type: enough to set up a sample, fill it from its
// serialized form and release it again.
constexpr DDS_UnsignedLong kSamplePrograms =
    OVXXCDR_PROGRAM_DESERIALIZE | OVXXCDR_PROGRAM_INITIALIZE | OVXXCDR_PROGRAM_FINALIZE;

// Runs in stages: complete the settings, scan the expression for its member names, get the shared
// type and its programs, turn parameters into symbols, parse, then emit. Until the last lines
// everything acquired belongs to local guards, so a return at any stage releases it. compiledOut
// is written only on success.
DDS_ReturnCode_t compile(DDS_SqlFilterGeneratorQos *filterQos, void **compiledOut, const char *expression,
                         const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode) {
    // Works on a copy, so that the generator gets complete settings even when the caller passed
    // none. The only fields ever written back to the caller's struct are its zero alignments.
    DDS_SqlFilterGeneratorQos qos = filterQos != nullptr ? *filterQos : DDS_SQLFILTER_QOS_DEFAULT;
    for (int i = 0; i < 8; ++i) {
        if (qos.alignment[i] == 0) {
            qos.alignment[i] = DEFAULT_ALIGNMENT[i];
        }
    }
    if (filterQos != nullptr) {
        // Written once: later compilations find nothing left to default.
        for (int i = 0; i < 8; ++i) {
            if (filterQos->alignment[i] == 0) {
                filterQos->alignment[i] = qos.alignment[i];
            }
        }
    }
    // No sequence is the same as an empty one.
    const DDS_Long parameterCount = parameters == nullptr ? 0 : DDS_StringSeq_get_length(parameters);
    for (DDS_Long i = 0; i < parameterCount; ++i) {
        // A null string is refused before anything is acquired. An empty string is different: it
        // is accepted and simply defines no parameter.
        if (DDS_StringSeq_get(parameters, i) == nullptr) {
            DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "parameters");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (expression == nullptr) {
        logError(DDS_SQLFILTER_ERROR_INVALID_EXPRESSION);
        return DDS_RETCODE_ERROR;
    }
    std::vector<std::string> names;
    // Has to come before the shared type is requested, because the names collected here are part
    // of its key.
    switch (checkTokens(expression, &names)) {
        case ScanOutcome::OK:
            break;
        case ScanOutcome::OUT_OF_RANGE:
            // A literal that does not fit is reported as a bad parameter, while text the grammar
            // cannot read is a plain error with a syntax code.
            DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "expression (literal out of range)");
            return DDS_RETCODE_BAD_PARAMETER;
        case ScanOutcome::NO_MEMORY:
            DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Scanner.\n");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        default:
            DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_PARSE_TEMPLATE, "Filter expression.");
            logError(DDS_SQLFILTER_ERROR_SYNTAX);
            return DDS_RETCODE_ERROR;
    }
    // The expression itself decides which form of the information type is used. The same test
    // picks info_programs further down, and the two must agree for the offsets to match.
    const DDS_TypeCode *infoType = DDS_SqlFilter_getInfoTypeI(DDS_SqlFilter_usesShortInfoNamesI(expression));
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(typeCode, &ex);
    // Filters work on types that have members; a type code of another kind, such as a plain
    // integer or a sequence, ends here.
    if (infoType == nullptr || ex != DDS_TC_EXCEPTION_NONE ||
        (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE)) {
        logError(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_ERROR;
    }
    if (const DDS_Long error = checkQos(qos)) {
        logError(error);
        return DDS_RETCODE_ERROR;
    }
    // Members are resolved in a copy of the type shared through the type-code
    // factory's global list by every filter of the same type and member set.
    SharedType shared;
    DDS_TypeCodeFactoryTypeCodeKey key;
    if (!sharedTypeKey(typeCode, names, &key)) {
        DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Filter expression member hash.\n");
        logError(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_ERROR;
    }
    // The entry returned carries a reference that shared now owns. The type used from here on is
    // entry->type_code, not the caller's typeCode.
    shared.entry = DDS_TypeCodeFactory_assert_tc_in_global_list(DDS_TypeCodeFactory_get_instance(), nullptr, 8, 2, &key,
                                                                typeCode, DDS_TypeCodeFactory_create_tc, nullptr);
    if (shared.entry == nullptr) {
        DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Typecode in global list.\n");
        logError(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_ERROR;
    }
    // Samples are read, and deserialized, in the layout the interpreter gives
    // the type.
    SharedPrograms programs;
    // Declared after shared, so on an early return these programs are released before the type
    // they were made from.
    programs.programs = DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory_get_instance(), shared.entry->type_code, nullptr, kSamplePrograms);
    if (programs.programs == nullptr) {
        logError(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_ERROR;
    }
    DDS_SqlFilterLookupContext context;
    context.data_type = shared.entry->type_code;
    context.info_type = infoType;
    context.data_programs = programs.programs;
    context.info_programs = DDS_SqlFilter_getInfoProgramsI(DDS_SqlFilter_usesShortInfoNamesI(expression));
    DDS_SqlFilterGenerator generator;
    DDS_SqlFilterGenerator_resetI(&generator, &qos);
    // The generator keeps a pointer to this local, through which the lookups find the types. The
    // context must therefore outlive the parse and the emit.
    generator.context = &context;
    // Label tables the lookups made and no compiled filter took.
    struct UnionTables {
        // Runs on each way out, success included, and frees whatever tables are still listed in
        // the context at that time.
        DDS_SqlFilterLookupContext &c;
        ~UnionTables() {
            for (DDS_SqlFilterUnionLabel *t : c.union_tables) {
                OVXOsapiHeap_freeArray(t);
            }
        }
    } unionTables{context};

    // Parameters are read before the expression is parsed, so their symbols exist by the time the
    // grammar's actions run.
    for (DDS_Long i = 0; i < parameterCount; ++i) {
        const char *text = DDS_StringSeq_get(parameters, i);
        const ScanOutcome outcome = readParameter(&generator, i, text);
        if (outcome == ScanOutcome::OK) {
            continue;
        }
        DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s, text);
        if (outcome == ScanOutcome::OUT_OF_RANGE) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (outcome == ScanOutcome::NO_MEMORY) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        logError(DDS_SQLFILTER_ERROR_INVALID_PARAMETER_STRING);
        return DDS_RETCODE_ERROR;
    }

    Scanner scanner;
    // checkTokens used up its own scanner, so the parse needs a new one that starts at the
    // beginning of the text.
    if (DDS_SqlFilterScanner_createI(&scanner.handle, expression) != 0) {
        DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Scanner.\n");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const int parsed = DDS_SqlFilterparse(&generator, scanner.handle);
    // Tested before the parse result, because a scanner that ran out of memory would otherwise be
    // reported as a syntax error.
    if (DDS_SqlFilterScanner_failureI(scanner.handle) == DDS_SQLFILTER_SCAN_NO_MEMORY) {
        DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Scanner.\n");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Also tested before the parse result: a bad index found by a lookup gets its own return code,
    // whatever the parser made of it.
    if (context.bad_parameter) {
        DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "expression (index out of range)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (parsed != 0) {
        // The generator's error names the precise cause. When it is 0 the grammar itself rejected
        // the text, which leaves a syntax error.
        logError(generator.error != 0 ? generator.error : DDS_SQLFILTER_ERROR_SYNTAX);
        return DDS_RETCODE_ERROR;
    }
    DDS_SqlFilterCompiledData *compiled = DDS_SqlFilterGenerator_emitI(&generator);
    if (compiled == nullptr) {
        logError(generator.error);
        return DDS_RETCODE_ERROR;
    }
    // From here the compiled filter owns both references. Each guard is cleared right after its
    // pointer is handed over, or its destructor would release what the filter still uses.
    compiled->programs = programs.programs;
    programs.programs = nullptr;
    compiled->shared_type = shared.entry;
    shared.entry = nullptr;
    // Looked up with the caller's type code, not the shared copy. When it is not null,
    // DDS_SqlFilter_evaluateI treats non-null samples as DynamicData handles, so it decides how
    // samples are read.
    compiled->dynamic_type = DDS_DynamicDataPreparedType_findI(typeCode);
    *compiledOut = compiled;
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// The C entry point: it checks the arguments, clears the output and keeps memory exceptions from
// crossing into C code. The type class name and the earlier compiled filter are not used, so each
// call compiles from scratch.
DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_compile(void *filter_data, void **compiled_out, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                 const char *type_class_name, void *old_compiled) {
    (void)type_class_name;
    (void)old_compiled;
    if (DDS_Argument_isMissingI(compiled_out, DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, "compiled_out")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compiled_out = nullptr;
    // The output has been cleared by now, so a caller sees null after this or any later failure.
    if (type_code == nullptr) {
        logError(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The strings and vectors used in compile report lack of memory by throwing. Unwinding runs
    // the guards there, so references taken before the throw are still given back.
    try {
        return compile(static_cast<DDS_SqlFilterGeneratorQos *>(filter_data), compiled_out, expression, parameters,
                       type_code);
    } catch (const std::bad_alloc &) {
        logError(DDS_SQLFILTER_ERROR_OUT_OF_MEMORY);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}

// The pointer must be one that DDS_SqlFilter_compile stored, and it must not be used in an
// evaluation that is still running.
DDS_C_API void DDS_SqlFilter_finalize(void *filter_data, void *compiled) {
    (void)filter_data;
    DDS_SqlFilter_freeCompiledI(static_cast<DDS_SqlFilterCompiledData *>(compiled));
}

DDS_C_API DDS_Boolean DDS_SqlFilter_query(void *filter_data, void *compiled) {
    (void)filter_data;
    // Answers from a flag of the compiled program, so no sample is needed. Without a program the
    // answer is false.
    return compiled == nullptr ? DDS_BOOLEAN_FALSE : static_cast<DDS_SqlFilterCompiledData *>(compiled)->key_only;
}

// The texts are static: callers must not free or change them. Their order is fixed by the codes,
// so a new text belongs at the end, together with a wider range check.
DDS_C_API const char *DDS_SqlFilter_getRetcodeString(DDS_Long code) {
    static const char *const kTexts[] = {"Syntax error",
                                         "Types not compatible",
                                         "Param exhausted",
                                         "Label exhausted",
                                         "Parse exhausted",
                                         "Program exhausted",
                                         "Unknown param used",
                                         "Comparison invalid",
                                         "Invalid lookup",
                                         "Invalid free",
                                         "Invalid QoS",
                                         "Invalid compiler",
                                         "Invalid parameter string",
                                         "Invalid expression",
                                         "Invalid symbol",
                                         "Invalid node",
                                         "Empty expression",
                                         "No typecode",
                                         "Invalid memory access",
                                         "Out of memory"};
    // Code -1 gives entry 0, "Syntax error", and -20 gives entry 19, "Out of memory". The range is
    // tested before the sign is changed, so 0, positive codes and very negative ones never reach
    // the table.
    return code <= -1 && code >= -20 ? kTexts[-code - 1] : "Unknown error";
}

}  // extern "C"
