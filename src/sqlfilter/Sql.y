/* Grammar of SQL filter expressions. There is no syntax tree: each
 * reduction calls the code generator at once, so that on acceptance the
 * generator holds the tree of condition nodes. The token order fixes the
 * token codes (258 on). */
%code requires {
#include "src/sqlfilter/SqlGrammar.h"
}

%define api.pure full
%define api.prefix {DDS_SqlFilter}
%define api.value.type {union DDS_SqlFilterToken}
%define parse.error verbose
%define api.token.prefix {DDS_SQLFILTER_TOKEN_}
%param {struct DDS_SqlFilterGenerator *generator} {DDS_SqlFilterScanner scanner}

%code {
#define DDS_SqlFilterlex(value, generator, scanner) DDS_SqlFilterScanner_nextI((value), (scanner))
#define YYMALLOC DDS_SqlFilterParser_mallocI
#define YYFREE DDS_SqlFilterParser_freeI
void *DDS_SqlFilterParser_mallocI(size_t size);
void DDS_SqlFilterParser_freeI(void *block);
}

%token <integer> LONGINTEGERVALUE "long integer value"
%token <integer> INTEGERVALUE "integer value"
%token <index> PARAMETER
%token <text> FIELDNAMESTART
%token <text> FIELDNAMEEND
%token <real> FLOATVALUE "float value"
%token DOUBLEVALUE "double value"
%token <text> STRINGVALUESTART
%token <text> STRINGVALUEEND
%token TRUE FALSE
%token LPAREN "("
%token RPAREN ")"
%token BETWEEN
%token EQ "="
%token GT ">"
%token GE ">="
%token LT "<"
%token LE "<="
%token NE "<>"
%token LIKE
%token COLON ":"
%token MATCH
%token OR AND NOT
%token AMPERSAND "&"
%token <text> HEX "hex"
%token <text> HEXPARAM
%token NULLVALUE "NULL"

%left OR
%left AND

%type <node> condition comparison_predicate between_predicate null_comparison_predicate
%type <index> relop equality_relop spcl_relop
%type <symbol> range parameter null_parameter

%start condition
/* A string literal right after LIKE or MATCH is read by the LIKE rule
 * itself, not as a parameter: of the two reductions (4 reduce/reduce
 * conflicts, built with -Wno-conflicts-rr) the earlier rule wins. */

%%

condition
    : comparison_predicate { if ($1 == -1) YYABORT; $$ = $1; }
    | null_comparison_predicate { if ($1 == -1) YYABORT; $$ = $1; }
    | between_predicate { if ($1 == -1) YYABORT; $$ = $1; }
    | condition AND condition {
          $$ = DDS_SqlFilterGenerator_create_parent(generator, $1, $3, 0);
          if ($$ == -1) YYABORT;
      }
    | condition OR condition {
          $$ = DDS_SqlFilterGenerator_create_parent(generator, $1, $3, 1);
          if ($$ == -1) YYABORT;
      }
    | "(" condition ")" { if ($2 == -1) YYABORT; $$ = $2; }
    | NOT comparison_predicate {
          $$ = DDS_SqlFilterGenerator_negate_subtree(generator, $2);
          if ($$ == -1) YYABORT;
      }
    | NOT between_predicate {
          $$ = DDS_SqlFilterGenerator_negate_subtree(generator, $2);
          if ($$ == -1) YYABORT;
      }
    | NOT "(" condition ")" {
          $$ = DDS_SqlFilterGenerator_negate_subtree(generator, $3);
          if ($$ == -1) YYABORT;
      }
    ;

comparison_predicate
    : FIELDNAMESTART FIELDNAMEEND relop parameter {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0), $4, $3, 1, 0);
          if ($$ == -1) YYABORT;
      }
    | parameter relop FIELDNAMESTART FIELDNAMEEND {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  $1, DDS_SqlFilterGenerator_lookupI(generator, $3, $4, 0), $2, 1, 0);
          if ($$ == -1) YYABORT;
      }
    | parameter relop parameter {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator, $1, $3, $2, 1, 0);
          if ($$ == -1) YYABORT;
      }
    | FIELDNAMESTART FIELDNAMEEND relop FIELDNAMESTART FIELDNAMEEND {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0),
                  DDS_SqlFilterGenerator_lookupI(generator, $4, $5, 0), $3, 1, 0);
          if ($$ == -1) YYABORT;
      }
    ;

between_predicate
    : FIELDNAMESTART FIELDNAMEEND BETWEEN range {
          $$ = DDS_SqlFilterGenerator_compare_range(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0), $4);
          if ($$ == -1) YYABORT;
      }
    | FIELDNAMESTART FIELDNAMEEND NOT BETWEEN range {
          $$ = DDS_SqlFilterGenerator_negate_subtree(generator,
                  DDS_SqlFilterGenerator_compare_range(generator,
                      DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0), $5));
          if ($$ == -1) YYABORT;
      }
    | FIELDNAMESTART FIELDNAMEEND spcl_relop parameter {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0), $4, 6, 1, 1);
          if ($$ == -1) YYABORT;
      }
    | FIELDNAMESTART FIELDNAMEEND spcl_relop STRINGVALUESTART STRINGVALUEEND {
          struct DDS_SqlFilterSymbol *member = DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 0);
          if (member == NULL) YYABORT;
          if (!DDS_SqlFilterSymbol_is_string_memberI(member)) {
              DDS_SqlFilterGenerator_release_symbolI(generator, member);
              YYABORT;
          }
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator, member,
                  DDS_SqlFilterGenerator_get_symbol_string(generator, $4, $5), 6, 1, 1);
          if ($$ == -1) YYABORT;
      }
    ;

null_comparison_predicate
    : FIELDNAMESTART FIELDNAMEEND equality_relop null_parameter {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $1, $2, 1), $4, $3, 1, 0);
          if ($$ == -1) YYABORT;
      }
    | null_parameter equality_relop FIELDNAMESTART FIELDNAMEEND {
          $$ = DDS_SqlFilterGenerator_compare_symbols(generator,
                  DDS_SqlFilterGenerator_lookupI(generator, $3, $4, 1), $1, $2, 1, 0);
          if ($$ == -1) YYABORT;
      }
    ;

relop
    : "=" { $$ = 6; }
    | ">" { $$ = 5; }
    | ">=" { $$ = 4; }
    | "<" { $$ = 3; }
    | "<=" { $$ = 2; }
    | "<>" { $$ = 1; }
    ;

equality_relop
    : "=" { $$ = 6; }
    | "<>" { $$ = 1; }
    ;

spcl_relop
    : LIKE { $$ = 6; }
    | MATCH { $$ = 6; }
    ;

range
    : parameter AND parameter {
          $$ = DDS_SqlFilterGenerator_rangeI(generator, $1, $3);
          if ($$ == NULL) YYABORT;
      }
    ;

parameter
    : INTEGERVALUE {
          $$ = DDS_SqlFilterGenerator_integer_literalI(generator, $1, 0);
          if ($$ == NULL) YYABORT;
      }
    | LONGINTEGERVALUE {
          $$ = DDS_SqlFilterGenerator_integer_literalI(generator, $1, 1);
          if ($$ == NULL) YYABORT;
      }
    | FLOATVALUE { $$ = DDS_SqlFilterGenerator_double_literalI(generator, $1); }
    | STRINGVALUESTART STRINGVALUEEND {
          $$ = DDS_SqlFilterGenerator_get_symbol_string(generator, $1, $2);
          if ($$ == NULL) YYABORT;
      }
    | PARAMETER {
          $$ = DDS_SqlFilterGenerator_parameterI(generator, $1);
          if ($$ == NULL) YYABORT;
      }
    | TRUE { $$ = DDS_SqlFilterGenerator_boolean_literalI(generator, 1); }
    | FALSE { $$ = DDS_SqlFilterGenerator_boolean_literalI(generator, 0); }
    | "&" "hex" "(" HEXPARAM ")" {
          $$ = DDS_SqlFilterGenerator_octets_literalI(generator, $4);
          if ($$ == NULL) YYABORT;
      }
    ;

null_parameter
    : NULLVALUE { $$ = DDS_SqlFilterGenerator_null_literalI(generator); }
    ;

%%
