/* What the generated scanner and parser (C) share with the compiler (C++):
 * the scanner's extra state, the literal values the scanner hands over and
 * the generator operations the grammar's actions call. */
#ifndef sqlfilter_SqlGrammar_h
#define sqlfilter_SqlGrammar_h

#include <setjmp.h>
#include "dds_c/dds_c_sqlfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An integer literal as scanned: its value, and whether it lies above the
 * signed range of its width (then it is read as unsigned). */
typedef struct DDS_SqlFilterInteger {
    DDS_UnsignedLongLong bits;
    int is_unsigned;
} DDS_SqlFilterInteger;

/* Why the scanner stopped with a negative token. */
#define DDS_SQLFILTER_SCAN_UNMATCHED 1    /* a character no rule accepts */
#define DDS_SQLFILTER_SCAN_OUT_OF_RANGE 2 /* a literal that does not fit */
#define DDS_SQLFILTER_SCAN_NO_MEMORY 3    /* the scanner ran out of memory */

/* The scanner's extra state: its failure, the recovery point of its
 * out-of-memory path and its copy of the text. */
typedef struct DDS_SqlFilterScanExtra {
    int failure;
    jmp_buf recover;
    char *copy;
    const char *text_end;
} DDS_SqlFilterScanExtra;

typedef void *DDS_SqlFilterScanner;

/* The value of a token or of a grammar symbol. */
union DDS_SqlFilterToken {
    DDS_SqlFilterInteger integer; /* integer literals */
    double real;                  /* float literals */
    const char *text;             /* positions in the scanned text */
    int index;                    /* parameter numbers, relations */
    DDS_Long node;                /* condition nodes */
    struct DDS_SqlFilterSymbol *symbol;
};

/* Creates a scanner over its own copy of text. 0 on success; on failure
 * nothing is left allocated. */
int DDS_SqlFilterScanner_createI(DDS_SqlFilterScanner *scanner, const char *text);
void DDS_SqlFilterScanner_deleteI(DDS_SqlFilterScanner scanner);
/* The scanner's failure after a negative token (0 when none). */
int DDS_SqlFilterScanner_failureI(DDS_SqlFilterScanner scanner);

/* The next token and its value; 0 at the end of the text, negative when
 * the text holds no further token (DDS_SqlFilterScanner_failureI tells
 * why). Never exits the process and never writes output. */
int DDS_SqlFilterScanner_nextI(union DDS_SqlFilterToken *value, DDS_SqlFilterScanner scanner);

/* ------------------------------------------------ generator operations */

struct DDS_SqlFilterGenerator;

struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_lookupI(struct DDS_SqlFilterGenerator *self, const char *start,
                                                           const char *end, int null_comparison);
DDS_Long DDS_SqlFilterGenerator_compare_symbols(struct DDS_SqlFilterGenerator *self, struct DDS_SqlFilterSymbol *left,
                                                struct DDS_SqlFilterSymbol *right, DDS_Long relation, int release,
                                                int match);
DDS_Long DDS_SqlFilterGenerator_compare_range(struct DDS_SqlFilterGenerator *self, struct DDS_SqlFilterSymbol *member,
                                              struct DDS_SqlFilterSymbol *low);
DDS_Long DDS_SqlFilterGenerator_create_parent(struct DDS_SqlFilterGenerator *self, DDS_Long left, DDS_Long right,
                                              int is_or);
DDS_Long DDS_SqlFilterGenerator_negate_subtree(struct DDS_SqlFilterGenerator *self, DDS_Long node);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_get_symbol_string(struct DDS_SqlFilterGenerator *self,
                                                                     const char *start, const char *end);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_integer_literalI(struct DDS_SqlFilterGenerator *self,
                                                                    DDS_SqlFilterInteger value, int is_64bit);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_double_literalI(struct DDS_SqlFilterGenerator *self, double value);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_boolean_literalI(struct DDS_SqlFilterGenerator *self, int value);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_null_literalI(struct DDS_SqlFilterGenerator *self);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_octets_literalI(struct DDS_SqlFilterGenerator *self,
                                                                   const char *digits);
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_parameterI(struct DDS_SqlFilterGenerator *self, int index);
/* Links high as the upper bound of low; NULL when either is missing. */
struct DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_rangeI(struct DDS_SqlFilterGenerator *self,
                                                          struct DDS_SqlFilterSymbol *low,
                                                          struct DDS_SqlFilterSymbol *high);
/* Whether a member symbol is a string member (kind 13). */
int DDS_SqlFilterSymbol_is_string_memberI(const struct DDS_SqlFilterSymbol *symbol);
void DDS_SqlFilterGenerator_release_symbolI(struct DDS_SqlFilterGenerator *self, struct DDS_SqlFilterSymbol *symbol);
/* Logs a syntax error message of the parser. */
void DDS_SqlFiltererror(struct DDS_SqlFilterGenerator *self, DDS_SqlFilterScanner scanner, const char *message);

/* Parses one expression: 0 accepted, 1 rejected, 2 out of memory. */
int DDS_SqlFilterparse(struct DDS_SqlFilterGenerator *generator, DDS_SqlFilterScanner scanner);

#ifdef __cplusplus
}
#endif

#endif
