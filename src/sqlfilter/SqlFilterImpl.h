// The SQL filter's program format, operand symbols, generator state and
// compiled record, shared by the compiler, the member lookup, the code
// generator and the evaluator.
//
// A compiled filter is one heap block: the header below, then the data area
// (string and octet literals), the code area (8-byte slots) and the path
// area (member access paths). It is read-only once compiled, so evaluations
// need no lock; each keeps its working state on its own stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cdr/Interpreter.h"
#include "dds_c/dds_c_sqlfilter.h"
#include "src/sqlfilter/SqlGrammar.h"

struct DDS_DynamicDataPreparedType;

#define DDS_SQLFILTER_KIND_OCTETS 0x409u
#define DDS_SQLFILTER_KIND_LITERAL 0x40000000u
#define DDS_SQLFILTER_KIND_PARAMETER 0x80000000u
#define DDS_SQLFILTER_KIND_MASK 0x3FFFFFFFu

#define DDS_SQLFILTER_OPERAND_IMMEDIATE 0
#define DDS_SQLFILTER_OPERAND_OFFSET 1
#define DDS_SQLFILTER_OPERAND_DATA 3
#define DDS_SQLFILTER_OPERAND_PATH 4

#define DDS_SQLFILTER_OP_RETURN 1u
#define DDS_SQLFILTER_OP_BRANCH 2u
#define DDS_SQLFILTER_OP_COMPARE 3u
#define DDS_SQLFILTER_OP_MATCH 4u
#define DDS_SQLFILTER_OP_BRANCH_OR_UNKNOWN 5u

#define DDS_SQLFILTER_REL_ALWAYS 0
#define DDS_SQLFILTER_REL_NE 1
#define DDS_SQLFILTER_REL_LE 2
#define DDS_SQLFILTER_REL_LT 3
#define DDS_SQLFILTER_REL_GE 4
#define DDS_SQLFILTER_REL_GT 5
#define DDS_SQLFILTER_REL_EQ 6

#define DDS_SQLFILTER_NODE_AND 0
#define DDS_SQLFILTER_NODE_OR 1
#define DDS_SQLFILTER_NODE_COMPARE 2

// Access-step tags.
#define DDS_SQLFILTER_STEP_DEREFERENCE 1  // follow the pointer at the address, count times
#define DDS_SQLFILTER_STEP_LOAD 2         // address := pointer stored at address + offset
#define DDS_SQLFILTER_STEP_OFFSET 3       // address += offset
#define DDS_SQLFILTER_STEP_UNION 4        // the union must select the member
#define DDS_SQLFILTER_STEP_SEQUENCE 6     // address := element index of the sequence (offset: element size)
#define DDS_SQLFILTER_STEP_UNSET 15

#define DDS_SQLFILTER_MAX_STEPS 32

// One entry of a union's label table. Entry 0 holds {number of labels, 0};
// entries 1 to n {label, member index}, ascending by label.
struct DDS_SqlFilterUnionLabel {
    DDS_Long value;
    DDS_Long member;
};

struct DDS_SqlFilterAccessStep {
    DDS_Long tag;
    DDS_Long count;   // DEREFERENCE: how many times
    DDS_Long offset;  // LOAD, OFFSET: bytes; UNION: bytes back to the discriminator; SEQUENCE: element size
    DDS_Long kind;    // UNION: kind of the discriminator
    const DDS_SqlFilterUnionLabel *labels;  // UNION
    DDS_Long index;                         // UNION: member selected (-1 none); SEQUENCE: element index
    DDS_Long is_default;                    // UNION: the selected member is the default member
};

// A path record as the path area holds it: the index of the last step,
// then the steps.
struct DDS_SqlFilterPathRecord {
    DDS_Long last_step;
    DDS_Long reserved;
    DDS_SqlFilterAccessStep steps[1];
};

// The steps from the {sample, information} record to a member. Step 0
// loads the sample or the information.
struct DDS_SqlFilterAccessProgram {
    DDS_Long last_step;
    DDS_Long reserved;
    DDS_SqlFilterAccessStep steps[DDS_SQLFILTER_MAX_STEPS];
};

// Appends a step (its fields cleared); NULL when the program is full.
DDS_SqlFilterAccessStep *DDS_SqlFilterAccessProgram_appendI(DDS_SqlFilterAccessProgram *program, DDS_Long tag);
// Adds to a preceding step of the same kind, else appends one; false when
// the program is full.
bool DDS_SqlFilterAccessProgram_addOffsetI(DDS_SqlFilterAccessProgram *program, DDS_UnsignedLong offset);
bool DDS_SqlFilterAccessProgram_dereferenceI(DDS_SqlFilterAccessProgram *program, DDS_Long count);

struct DDS_SqlFilterSymbol {
    DDS_UnsignedLong kind;  // operand kind, with the literal and parameter bits
    DDS_Long length;        // octet strings: number of bytes
    DDS_Long operand_class;
    union {
        DDS_LongLong integer;  // integers, booleans, NULL (sign- or zero-extended)
        double real;
        DDS_LongLong data_offset;  // DATA: offset in the data area
    } value;
    DDS_SqlFilterAccessProgram access;
    DDS_SqlFilterSymbol *next;      // BETWEEN: the upper bound
    const DDS_TypeCode *type_info;  // members: the member's type
    DDS_Long is_key;
    DDS_Long meta_field;
};

struct DDS_SqlFilterLookupContext;

// A type of the sample or of its information as member paths walk it: the
// type code, and the programs that lay out the values holding it.
struct DDS_SqlFilterTypeNode {
    const DDS_TypeCode *type_code;
    const OVXXCdrInterpreterPrograms *programs;
    DDS_SqlFilterLookupContext *context;
};

// A member as member paths follow it: the node of its type and whether
// its place holds a pointer to it.
struct DDS_SqlFilterMemberNode {
    DDS_SqlFilterTypeNode *type;
    DDS_Boolean is_pointer;
};

// What the member lookup works on.
struct DDS_SqlFilterLookupContext {
    const DDS_TypeCode *data_type;
    const DDS_TypeCode *info_type;
    // Where members lie in samples of each type.
    const OVXXCdrInterpreterPrograms *data_programs;
    const OVXXCdrInterpreterPrograms *info_programs;
    // Label tables of the unions met so far, owned by the compiled filter.
    std::vector<const DDS_TypeCode *> union_types;
    std::vector<DDS_SqlFilterUnionLabel *> union_tables;
    // Set when a name holds an index that does not fit.
    bool bad_parameter = false;
    // The type nodes met so far.
    std::vector<std::unique_ptr<DDS_SqlFilterTypeNode>> nodes;
};

// The node of tc laid out by programs (made on first use, owned by the
// context); NULL without memory.
DDS_SqlFilterTypeNode *DDS_SqlFilter_typeNodeI(DDS_SqlFilterLookupContext *context,
                                               const OVXXCdrInterpreterPrograms *programs, const DDS_TypeCode *tc);

struct DDS_SqlFilterNode {
    DDS_Long kind;
    DDS_Long relation;
    DDS_UnsignedLong instruction;
    DDS_SqlFilterSymbol left_operand;
    DDS_SqlFilterSymbol right_operand;
    DDS_Long left;
    DDS_Long right;
};

struct DDS_SqlFilterGenerator {
    DDS_SqlFilterGeneratorQos qos;
    DDS_SqlFilterSymbol literals[3];
    int next_literal = 0;
    std::vector<DDS_SqlFilterNode> nodes;
    std::vector<DDS_SqlFilterSymbol> parameters;
    std::vector<bool> parameter_defined;
    DDS_Long root = -1;
    std::vector<char> data;
    DDS_SqlFilterLookupContext *context = nullptr;
    DDS_Long error = 0;
    // Summary flags of the program.
    DDS_Octet key_only = 1;
    DDS_Octet guid_only = 1;
    DDS_Long guid_field = 0;
    // Set when a literal does not fit its type.
    bool bad_parameter = false;
};

struct DDS_SqlFilterCompiledData {
    const std::uint64_t *code;
    const char *data;
    const char *paths;
    DDS_Octet key_only;
    DDS_Octet guid_only;
    DDS_Long guid_field;
    DDS_Long character_encoding;
    DDS_Long unicode_normalization;
    DDS_Long escaped_characters;
    // Set (atomically) once a broken pointer in a sample has been logged.
    DDS_Long broken_pointer_logged;
    DDS_Long union_count;
    DDS_SqlFilterUnionLabel **union_tables;
    // The shared copy of the data type that the members were resolved in;
    // the filter holds one reference to its global-list entry.
    DDS_TypeCodeFactoryTypeCodeData *shared_type;
    // The interpreter's programs of the shared type (one reference in the
    // factory's programs cache): they lay out the samples the program reads
    // and deserialize serialized ones.
    OVXXCdrInterpreterPrograms *programs;
    // Set (with one reference) when the type is the type of a dynamic-data
    // type support: the samples handed to the filter are then dynamic-data
    // objects, whose values have the same layout.
    DDS_DynamicDataPreparedType *dynamic_type;
};

// The FilterSampleInfo description, long (0) or short (1) member names, and
// the interpreter's programs that lay it out.
const DDS_TypeCode *DDS_SqlFilter_getInfoTypeI(int short_names);
const OVXXCdrInterpreterPrograms *DDS_SqlFilter_getInfoProgramsI(int short_names);
// Whether an expression selects the short member names of the information.
bool DDS_SqlFilter_usesShortInfoNamesI(const char *expression);

// sample: as the filter's users hold it (a dynamic-data object for the
// type of a dynamic-data type support, else the generated-type layout).
DDS_Boolean DDS_SqlFilter_evaluateI(const DDS_SqlFilterCompiledData *compiled, const void *sample,
                                    const DDS_FilterSampleInfo *info);
// stream: positioned at the sample's data; read through a copy.
DDS_Boolean DDS_SqlFilter_evaluateOnSerializedI(const DDS_SqlFilterCompiledData *compiled, const OVXCdrStream *stream,
                                                const DDS_FilterSampleInfo *info);
// Runs the program on a sample in the layout of the filter's programs (or
// NULL: every data member missing).
DDS_Boolean DDS_SqlFilter_runI(const DDS_SqlFilterCompiledData *compiled, const void *values,
                               const DDS_FilterSampleInfo *info);
// Deserializes the sample at stream's position (read through a copy) with
// the filter's programs and runs the program on it.
DDS_Boolean DDS_SqlFilter_runDeserializedI(const DDS_SqlFilterCompiledData *compiled, const OVXCdrStream &stream,
                                           const DDS_FilterSampleInfo *info);
// The program on a dynamic-data object: its values, or its CDR form
// deserialized.
DDS_Boolean DDS_SqlFilter_evaluateDynamicI(const DDS_SqlFilterCompiledData *compiled, const void *handle,
                                           const DDS_FilterSampleInfo *info);

// LIKE and MATCH: whether value matches one of the ','-separated
// alternatives of pattern. Units are 8-bit (wide 0) or 16-bit (wide 1).
bool DDS_SqlFilter_matchI(const void *value, int value_wide, const void *pattern, int pattern_wide, bool escapes);

extern "C" void DDS_SqlFilterGenerator_resetI(DDS_SqlFilterGenerator *self, const DDS_SqlFilterGeneratorQos *qos);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_create_parameter_symbol(DDS_SqlFilterGenerator *self, DDS_Long index);
// Emits the program into a new compiled block; NULL with the error set.
DDS_SqlFilterCompiledData *DDS_SqlFilterGenerator_emitI(DDS_SqlFilterGenerator *self);
void DDS_SqlFilter_freeCompiledI(DDS_SqlFilterCompiledData *compiled);

#define DDS_SqlFilterLog_exception(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, METHOD, TEMPLATE, __VA_ARGS__)
