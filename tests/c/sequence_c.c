/* Compiled as C: the sequence headers are C-clean, the library's sequences
 * are exported, and an application instantiates the template for its own
 * element type. Leaks show up under AddressSanitizer. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_sequence.h"

/* An element type with a member of its own on the heap. */
typedef struct Tag {
    /* Owned by the Tag and released by Tag_finalize, so it must be NULL or a string from the
       DDS_String functions, not a literal. */
    char *name;
    DDS_Long weight;
} Tag;

/* Turns raw memory into a valid empty Tag. It overwrites name without freeing it, so calling it on
   a Tag in use would leak the string. */
static DDS_Boolean Tag_initialize(Tag *self) {
    self->name = NULL;
    self->weight = 0;
    return DDS_BOOLEAN_TRUE;
}

/* Releases the name and clears the pointer, so the struct is left without a dangling reference. */
static void Tag_finalize(Tag *self) {
    DDS_String_free(self->name);
    self->name = NULL;
}

/* Needs an initialized dst, because the string already held there is replaced. The weight is
   assigned only once the name has succeeded, so a failed copy leaves the old weight. */
static DDS_Boolean Tag_copy(Tag *dst, const Tag *src) {
    /* A NULL result has two meanings: the source name was NULL, which is fine, or the allocation
       failed. Only NULL for a non-NULL source counts as failure. */
    if (DDS_String_replace(&dst->name, src->name) == NULL && src->name != NULL) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->weight = src->weight;
    return DDS_BOOLEAN_TRUE;
}

/* Two NULL names are equal through the pointer comparison. If just one is NULL the Tags differ,
   and strcmp runs only when neither is. */
static DDS_Boolean Tag_equals(const Tag *a, const Tag *b) {
    return (DDS_Boolean)(a->weight == b->weight &&
                         (a->name == b->name || (a->name != NULL && b->name != NULL && strcmp(a->name, b->name) == 0)));
}

/* Declaration (would sit in the application's header)... */
#define T Tag
#define TSeq TagSeq
#define TSEQ_HAS_EQUALS
#include "dds_c/generic/dds_c_sequence_TSeq.h"

/* ...and definition, once. */
#define T Tag
/* Must name the same element and sequence types as the declaration above, or the functions defined
   here would not belong to the declared TagSeq. */
#define TSeq TagSeq
/* The template passes params to this hook and to the finalize hook. Tag has no use for them, so
   both macros drop the argument. */
#define TSEQ_ELEMENT_INITIALIZE(e, params) Tag_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) Tag_finalize(e)
#define TSEQ_ELEMENT_COPY(dst, src) Tag_copy(dst, src)
#define TSEQ_ELEMENT_EQUALS(a, b) Tag_equals(a, b)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

#include "check.h"

/* The one-line forms, for a plain element type. */
DDS_SEQUENCE(PointSeq, DDS_Double)
DDS_SEQUENCE_DEFINE(PointSeq, DDS_Double, , DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE,
                    DDS_SEQUENCE_PLAIN_COPY)
/* Plain equals keeps the meaning of ==, which for floating-point values is
 * not the same as equal bytes. */
DDS_SEQUENCE_DECLARE_EQUALS(PointSeq, )
DDS_SEQUENCE_DEFINE_EQUALS(PointSeq, DDS_Double, , DDS_SEQUENCE_PLAIN_EQUALS)

static DDS_LongSeq g_zeroLongs; /* static storage: zero-filled */

/* Starts from each kind of empty sequence: static storage, the initializer and memset to zero. */
static void test_long_sequence(void) {
    DDS_LongSeq copy = DDS_SEQUENCE_INITIALIZER;
    DDS_Long lent[4] = {0, 0, 0, 0};
    DDS_Long values[3] = {1, 2, 3};
    DDS_LongSeq borrowed;
    memset(&borrowed, 0, sizeof(borrowed));

    CHECK(DDS_LongSeq_get_length(&g_zeroLongs) == 0);
    CHECK(DDS_LongSeq_from_array(&g_zeroLongs, values, 3));
    /* Raises the length above the 3 elements copied in, so the buffer has to grow to 5 while
       keeping the values: index 2 still holds 3. */
    CHECK(DDS_LongSeq_set_length(&g_zeroLongs, 5));
    CHECK(DDS_LongSeq_get_maximum(&g_zeroLongs) == 5);
    CHECK(DDS_LongSeq_get(&g_zeroLongs, 2) == 3);
    CHECK(DDS_LongSeq_copy(&copy, &g_zeroLongs) == &copy);
    CHECK(DDS_LongSeq_equals(&copy, &g_zeroLongs));

    /* Lends the local array with length 0 and maximum 4. The sequence does not own this memory, so
       it cannot grow it. */
    CHECK(DDS_LongSeq_loan_contiguous(&borrowed, lent, 0, 4));
    CHECK(DDS_LongSeq_copy_no_alloc(&borrowed, &copy) == DDS_BOOLEAN_FALSE); /* 5 > 4 */
    CHECK(DDS_LongSeq_set_length(&copy, 3));
    CHECK(DDS_LongSeq_copy_no_alloc(&borrowed, &copy));
    /* Reading the array directly shows that the copy went into the lent memory. */
    CHECK(lent[2] == 3);
    /* Ends the loan before the array goes out of scope. The sequence owns nothing, so it needs no
       finalize. */
    CHECK(DDS_LongSeq_unloan(&borrowed));

    CHECK(DDS_LongSeq_finalize(&g_zeroLongs));
    CHECK(DDS_LongSeq_finalize(&copy));
}

static void test_string_sequence(void) {
    DDS_StringSeq seq;
    DDS_StringSeq copy = DDS_SEQUENCE_INITIALIZER;
    char joined[32];
    memset(&seq, 0, sizeof(seq));

    CHECK(DDS_StringSeq_from_delimited_string(&seq, "red,green,blue", ',') == DDS_RETCODE_OK);
    CHECK(DDS_StringSeq_get_length(&seq) == 3);
    CHECK(DDS_StringSeq_addElement(&seq, "black"));
    CHECK(DDS_StringSeq_copy(&copy, &seq) == &copy);
    CHECK(strcmp(DDS_StringSeq_get(&copy, 3), "black") == 0);
    /* The copy holds its own strings, which lets both sequences be finalized independently. */
    CHECK(DDS_StringSeq_get(&copy, 3) != DDS_StringSeq_get(&seq, 3));
    CHECK(DDS_StringSeq_to_delimited_string(&copy, joined, sizeof(joined), ':') == DDS_RETCODE_OK);
    /* The text is 20 characters long, so with its terminator it takes 21 of the 32 bytes. */
    CHECK(strcmp(joined, "red:green:blue:black") == 0);
    CHECK(DDS_StringSeq_equals(&copy, &seq));
    CHECK(DDS_StringSeq_assertStringToSortedSeq(&copy, "zzz"));
    CHECK(DDS_StringSeq_finalize(&seq));
    CHECK(DDS_StringSeq_finalize(&copy));
    CHECK(DDS_StringSeq_get_length(&DDS_STRING_SEQUENCE_EMPTY) == 0);
}

static void test_own_element_type(void) {
    TagSeq tags;
    TagSeq other = DDS_SEQUENCE_INITIALIZER;
    Tag *first;
    Tag one;
    PointSeq points = DDS_SEQUENCE_INITIALIZER;
    PointSeq zeros = DDS_SEQUENCE_INITIALIZER;
    const DDS_Double positive[2] = {0.0, 1.5};
    const DDS_Double negative[2] = {-0.0, 1.5};
    memset(&tags, 0, sizeof(tags));

    CHECK(TagSeq_set_length(&tags, 2));
    first = TagSeq_get_reference(&tags, 0);
    CHECK(first != NULL && first->name == NULL);
    first->name = DDS_String_dup("first");
    first->weight = 7;
    CHECK(TagSeq_set_maximum(&tags, 8)); /* the element is carried over */
    /* Fetched again because raising the maximum from 2 to 8 can move the elements, which would
       leave the earlier pointer dangling. */
    first = TagSeq_get_reference(&tags, 0);
    CHECK(strcmp(first->name, "first") == 0);
    CHECK(TagSeq_copy(&other, &tags) == &other);
    CHECK(TagSeq_equals(&other, &tags));
    /* Returns the struct by value, so one.name is the same pointer as in tags. Finalizing one as
       well would free that string twice. */
    one = TagSeq_get(&tags, 0);
    CHECK(one.weight == 7);
    CHECK(TagSeq_get_reference(&other, 0)->name != first->name);
    CHECK(TagSeq_finalize(&tags));
    CHECK(TagSeq_finalize(&other));

    CHECK(PointSeq_ensure_length(&points, 2, 4));
    CHECK(PointSeq_get_maximum(&points) == 4);
    CHECK(PointSeq_from_array(&zeros, positive, 2));
    CHECK(PointSeq_from_array(&points, negative, 2));
    /* The first elements are -0.0 and 0.0, which are equal under == although their bytes differ. A
       bytewise comparison would fail here. */
    CHECK(PointSeq_equals(&points, &zeros));
    CHECK(PointSeq_finalize(&points));
    CHECK(PointSeq_finalize(&zeros));
}

int main(void) {
    test_long_sequence();
    test_string_sequence();
    test_own_element_type();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("sequence checks passed\n");
    return 0;
}
