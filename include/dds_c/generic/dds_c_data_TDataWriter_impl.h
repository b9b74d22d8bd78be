/* The definitions of the typed writer operations declared by
 * dds_c_data_TDataWriter.h. Written in C that also compiles as C++; the
 * definitions have C linkage either way.
 *
 *     #define TData                   Foo
 *     #define TDataWriter             FooDataWriter
 *     #define TDATAWRITER_TYPE_NAME   "Foo"      (what narrow accepts)
 *     #define TDATAWRITER_TYPESUPPORT FooTypeSupport   (optional)
 *     #include "dds_c/generic/dds_c_data_TDataWriter_impl.h"
 *
 * or DDS_DATAWRITER_DEFINE(FooDataWriter, Foo, , "Foo",
 * DDS_DATAWRITER_SAMPLE_POINTER) and DDS_DATAWRITER_DEFINE_CREATE_DATA(
 * FooDataWriter, Foo, , FooTypeSupport). TDATAWRITER_TYPESUPPORT (its
 * create_data and delete_data make and free the samples) defines
 * create_data and delete_data.
 *
 * SAMPLE_ says what the untyped operations receive: the caller's pointer
 * (DDS_DATAWRITER_SAMPLE_POINTER) or, for a type whose sample is itself a
 * pointer (a string: TData char), the address of the operation's own copy
 * of it (DDS_DATAWRITER_SAMPLE_ADDRESS; include form:
 * TDATAWRITER_SAMPLE_IS_POINTER). */
#ifndef dds_c_data_TDataWriter_impl_h
#define dds_c_data_TDataWriter_impl_h

#include <stddef.h>

#define TDATAWRITER_IMPLEMENTING
#include "dds_c/generic/dds_c_data_TDataWriter.h"
#undef TDATAWRITER_IMPLEMENTING

/* Used when the caller's pointer already is the address of the sample, as for a structure:
   FooDataWriter_write(w, &foo, h) hands &foo to the untyped write. A null pointer goes through
   unchanged and is left to the untyped operation. With the address form below, TData char and the
   text "abc", the untyped write instead receives the address of the instance_data parameter, a
   pointer to a pointer. That address lives only until the operation returns, so nothing may keep
   it. For get_key_value it also means that characters written through the pointer reach the
   caller's buffer, while a replaced pointer would not reach the caller. */
#define DDS_DATAWRITER_SAMPLE_POINTER(x_) (x_)
/* A missing sample stays missing, so that it is refused as any type's is. */
#define DDS_DATAWRITER_SAMPLE_ADDRESS(x_) ((x_) != NULL ? &(x_) : NULL)

/* CHECK_(self, sample, method) vets a sample before the untyped operation
 * sees it (DDS_RETCODE_OK lets it through; another code is returned, or
 * DDS_HANDLE_NIL by the register operations). A type whose samples need no
 * vetting uses DDS_DATAWRITER_DEFINE. */
#define DDS_DATAWRITER_NO_CHECK(self_, sample_, method_) DDS_RETCODE_OK
/* The short form fills in two choices and passes the rest on: no vetting here, and refused loans
   in the next macro. DDS_DATAWRITER_NO_CHECK travels as a bare name and expands only where the
   operation calls it, to the constant DDS_RETCODE_OK, so the early return in each operation is not
   taken and a null sample still reaches the untyped layer through SAMPLE_. TW_ must already be a
   declared type, since these macros make no typedef; DDS_DATAWRITER_DECLARE supplies it. A type
   moved here from the include form changes behaviour, because its get_loan turns from lending to
   refusing. */
#define DDS_DATAWRITER_DEFINE(TW_, T_, API_, TYPE_NAME_, SAMPLE_) \
    DDS_DATAWRITER_DEFINE_CHECKED(TW_, T_, API_, TYPE_NAME_, SAMPLE_, DDS_DATAWRITER_NO_CHECK)

/* get_loan and discard_loan: LOANS_ is DDS_DATAWRITER_LOANS_LENT (the
 * writer's pool lends samples of the type) or DDS_DATAWRITER_LOANS_REFUSED
 * (always UNSUPPORTED, logged). DDS_DATAWRITER_DEFINE and _CHECKED refuse;
 * the include form lends unless TDATAWRITER_NO_LOANS is defined. */
#define DDS_DATAWRITER_LOANS_LENT(TW_, T_, API_)                              \
    API_ DDS_ReturnCode_t TW_##_get_loan(TW_ *self, T_ **sample) {            \
        return DDS_DataWriter_get_loan_untypedI(self, (void **)sample, NULL); \
    }                                                                         \
    API_ DDS_ReturnCode_t TW_##_discard_loan(TW_ *self, T_ *sample) {         \
        return DDS_DataWriter_discard_loan_untypedI(self, (void *)sample);    \
    }
/* These two functions have the same names and signatures as the lending pair, so the declarations
   fit either one, and exactly one of the two macros may be used for a writer. The casts to void
   only mark the parameters as used. Neither argument is looked at, so a null writer or sample
   gives the same answer as a valid one. Since *sample is not written, a caller must test the
   return code before using the pointer. The first text is built from the writer's name, giving
   "FooDataWriter_get_loan" for FooDataWriter; the second is the bare operation name. */
#define DDS_DATAWRITER_LOANS_REFUSED(TW_, T_, API_)                              \
    API_ DDS_ReturnCode_t TW_##_get_loan(TW_ *self, T_ **sample) {               \
        (void)self;                                                              \
        (void)sample;                                                            \
        return DDS_TypedData_refuse_loanI(#TW_ "_get_loan", "get_loan");         \
    }                                                                            \
    API_ DDS_ReturnCode_t TW_##_discard_loan(TW_ *self, T_ *sample) {            \
        (void)self;                                                              \
        (void)sample;                                                            \
        return DDS_TypedData_refuse_loanI(#TW_ "_discard_loan", "discard_loan"); \
    }

/* CHECK_ may be a function or a macro, as long as it can be called with the writer, the sample and
   a method name and yields a DDS_ReturnCode_t. It sees the caller's pointer before SAMPLE_ is
   applied, and that pointer can be null, so a check that reads the sample has to test for null
   itself. It runs in the register, unregister, write and dispose operations, in their plain,
   timestamp and params forms. The key lookups and the loan functions do not call it. If it returns
   DDS_RETCODE_BAD_PARAMETER, write returns that code, while register_instance can only return
   DDS_HANDLE_NIL. */
#define DDS_DATAWRITER_DEFINE_CHECKED(TW_, T_, API_, TYPE_NAME_, SAMPLE_, CHECK_) \
    DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(TW_, T_, API_, TYPE_NAME_, SAMPLE_, CHECK_, DDS_DATAWRITER_LOANS_REFUSED)

/* Each vetted operation runs CHECK_ first, then makes one untyped call and returns its result
   unchanged. The NULL arguments before the sample differ in number: register has none, unregister
   has one in each form, and write and dispose have two in the plain and timestamp forms but one
   with params. Check that count when copying a call from one operation to another, or the sample
   lands in the wrong position. as_datawriter can return self without a cast because the typed
   writer is the same structure under another name. LOANS_ is expanded inside the same linkage
   block, so its two functions get C linkage too. */
#define DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(TW_, T_, API_, TYPE_NAME_, SAMPLE_, CHECK_, LOANS_)                     \
    DDS_C_BEGIN_DECLS                                                                                                 \
    LOANS_(TW_, T_, API_)                                                                                             \
    API_ TW_ *TW_##_narrow(DDS_DataWriter *writer) {                                                                  \
        return DDS_DataWriter_narrow_to_typeI(writer, TYPE_NAME_, #TW_ "_narrow");                                    \
    }                                                                                                                 \
    API_ DDS_DataWriter *TW_##_as_datawriter(TW_ *self) {                                                             \
        return DDS_TypedData_is_missingI(self, #TW_ "_as_datawriter", "null writer") ? NULL : self;                   \
    }                                                                                                                 \
    API_ DDS_InstanceHandle_t TW_##_register_instance(TW_ *self, const T_ *instance_data) {                           \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_register_instance");                             \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return DDS_HANDLE_NIL;                                                                                    \
        }                                                                                                             \
        return DDS_DataWriter_register_instance_untypedI(self, SAMPLE_(instance_data));                               \
    }                                                                                                                 \
    API_ DDS_InstanceHandle_t TW_##_register_instance_w_timestamp(TW_ *self, const T_ *instance_data,                 \
                                                                  const DDS_Time_t *source_timestamp) {               \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_register_instance_w_timestamp");                 \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return DDS_HANDLE_NIL;                                                                                    \
        }                                                                                                             \
        return DDS_DataWriter_register_instance_w_timestamp_untypedI(self, SAMPLE_(instance_data), source_timestamp); \
    }                                                                                                                 \
    API_ DDS_InstanceHandle_t TW_##_register_instance_w_params(TW_ *self, const T_ *instance_data,                    \
                                                               DDS_WriteParams_t *params) {                           \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_register_instance_w_params");                    \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return DDS_HANDLE_NIL;                                                                                    \
        }                                                                                                             \
        return DDS_DataWriter_register_instance_w_params_untypedI(self, SAMPLE_(instance_data), params);              \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_unregister_instance(TW_ *self, const T_ *instance_data,                               \
                                                    const DDS_InstanceHandle_t *handle) {                             \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_unregister_instance");                           \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_unregister_instance_untyped_generalI(self, NULL, SAMPLE_(instance_data), handle);       \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_unregister_instance_w_timestamp(                                                      \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) { \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_unregister_instance_w_timestamp");               \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(self, NULL, SAMPLE_(instance_data),    \
                                                                               handle, source_timestamp);             \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_unregister_instance_w_params(TW_ *self, const T_ *instance_data,                      \
                                                             DDS_WriteParams_t *params) {                             \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_unregister_instance_w_params");                  \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_unregister_instance_w_params_untyped_generalI(self, NULL, SAMPLE_(instance_data),       \
                                                                            params);                                  \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_write(TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle) {       \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_write");                                         \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_write_untyped_generalI(self, NULL, NULL, SAMPLE_(instance_data), handle);               \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_write_w_timestamp(                                                                    \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) { \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_write_w_timestamp");                             \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_write_w_timestamp_untyped_generalI(self, NULL, NULL, SAMPLE_(instance_data), handle,    \
                                                                 source_timestamp);                                   \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_write_w_params(TW_ *self, const T_ *instance_data, DDS_WriteParams_t *params) {       \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_write_w_params");                                \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_write_w_params_untyped_generalI(self, NULL, SAMPLE_(instance_data), params);            \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_dispose(TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle) {     \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_dispose");                                       \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_dispose_untyped_generalI(self, NULL, NULL, SAMPLE_(instance_data), handle);             \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_dispose_w_timestamp(                                                                  \
        TW_ *self, const T_ *instance_data, const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp) { \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_dispose_w_timestamp");                           \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(self, NULL, NULL, SAMPLE_(instance_data), handle,  \
                                                                   source_timestamp);                                 \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_dispose_w_params(TW_ *self, const T_ *instance_data, DDS_WriteParams_t *params) {     \
        DDS_ReturnCode_t check_ = CHECK_(self, instance_data, #TW_ "_dispose_w_params");                              \
        if (check_ != DDS_RETCODE_OK) {                                                                               \
            return check_;                                                                                            \
        }                                                                                                             \
        return DDS_DataWriter_dispose_w_params_untyped_generalI(self, NULL, SAMPLE_(instance_data), params);          \
    }                                                                                                                 \
    API_ DDS_ReturnCode_t TW_##_get_key_value(TW_ *self, T_ *key_holder, const DDS_InstanceHandle_t *handle) {        \
        return DDS_DataWriter_get_key_value_untypedI(self, SAMPLE_(key_holder), handle);                              \
    }                                                                                                                 \
    API_ DDS_InstanceHandle_t TW_##_lookup_instance(TW_ *self, const T_ *key_holder) {                                \
        return DDS_DataWriter_lookup_instance_untypedI(self, SAMPLE_(key_holder));                                    \
    }                                                                                                                 \
    DDS_C_END_DECLS

/* The writer argument and the parameter structures are only checked for
 * presence; the samples are the type support's. */
#define DDS_DATAWRITER_DEFINE_CREATE_DATA(TW_, T_, API_, TYPESUPPORT_)                                               \
    DDS_C_BEGIN_DECLS                                                                                                \
    API_ T_ *TW_##_create_data(TW_ *self) {                                                                          \
        return DDS_TypedData_is_missingI(self, #TW_ "_create_data", "writer") ? NULL : TYPESUPPORT_##_create_data(); \
    }                                                                                                                \
    API_ T_ *TW_##_create_data_w_params(TW_ *self, const DDS_TypeAllocationParams_t *alloc_params) {                 \
        return DDS_TypedData_is_missingI(self, #TW_ "_create_data_w_params", "writer") ||                            \
                       DDS_TypedData_is_missingI(alloc_params, #TW_ "_create_data_w_params", "alloc_params")         \
                   ? NULL                                                                                            \
                   : TYPESUPPORT_##_create_data();                                                                   \
    }                                                                                                                \
    API_ DDS_Boolean TW_##_delete_data(TW_ *self, T_ *sample) {                                                      \
        if (DDS_TypedData_is_missingI(self, #TW_ "_delete_data", "writer") ||                                        \
            DDS_TypedData_is_missingI(sample, #TW_ "_delete_data", "sample")) {                                      \
            return DDS_BOOLEAN_FALSE;                                                                                \
        }                                                                                                            \
        (void)TYPESUPPORT_##_delete_data(sample);                                                                    \
        return DDS_BOOLEAN_TRUE;                                                                                     \
    }                                                                                                                \
    API_ DDS_Boolean TW_##_delete_data_w_params(TW_ *self, T_ *sample,                                               \
                                                const DDS_TypeDeallocationParams_t *dealloc_params) {                \
        if (DDS_TypedData_is_missingI(self, #TW_ "_delete_data_w_params", "writer") ||                               \
            DDS_TypedData_is_missingI(sample, #TW_ "_delete_data_w_params", "sample") ||                             \
            DDS_TypedData_is_missingI(dealloc_params, #TW_ "_delete_data_w_params", "dealloc_params")) {             \
            return DDS_BOOLEAN_FALSE;                                                                                \
        }                                                                                                            \
        (void)TYPESUPPORT_##_delete_data(sample);                                                                    \
        return DDS_BOOLEAN_TRUE;                                                                                     \
    }                                                                                                                \
    DDS_C_END_DECLS

/* The include form enters here so that its switches are expanded before the names are built. The
   writer's name is pasted and turned into text further down, where expansion no longer happens:
   with TDataWriter defined as FooDataWriter, this step yields FooDataWriter_write and the text
   "FooDataWriter_write", not names starting with TDataWriter. There is no CHECK_ parameter, so a
   type whose samples need vetting cannot use the include form and has to call one of the CHECKED
   macros. The loans choice is a parameter because the include form, unlike DDS_DATAWRITER_DEFINE,
   can go either way. */
#define DDS_DATAWRITER_DEFINE_X(TW_, T_, API_, TYPE_NAME_, SAMPLE_, LOANS_) \
    DDS_DATAWRITER_DEFINE_CHECKED_W_LOANS(TW_, T_, API_, TYPE_NAME_, SAMPLE_, DDS_DATAWRITER_NO_CHECK, LOANS_)
/* TYPESUPPORT_ is pasted as well, so without this step the calls would go to
   TDATAWRITER_TYPESUPPORT_create_data instead of FooTypeSupport_create_data. The generated
   functions test their arguments from left to right and stop at the first missing one, so one call
   reports at most one argument. Once nothing is missing, delete_data returns true whatever the
   type support's own delete returned. These samples come from the type support and not from the
   writer's pool, so they are released with delete_data; a sample from get_loan is given back by
   writing it or with discard_loan. */
#define DDS_DATAWRITER_DEFINE_CREATE_DATA_X(TW_, T_, API_, TYPESUPPORT_) \
    DDS_DATAWRITER_DEFINE_CREATE_DATA(TW_, T_, API_, TYPESUPPORT_)

#endif /* dds_c_data_TDataWriter_impl_h */

/* The include form. */
#if defined(TData) && defined(TDataWriter) && defined(TDATAWRITER_TYPE_NAME)
#ifndef TDATAWRITER_API
#define TDATAWRITER_API
#endif
#ifdef TDATAWRITER_NO_LOANS
/* Only whether TDATAWRITER_NO_LOANS is defined counts, not its value: defining it as 0 still
   refuses loans. It has to be set before the include, and it is cleared at the end with the other
   switches, so the choice holds for one type and the next one lends again unless it sets the
   switch itself. TDATAWRITER_LOANS_ holds just the name of the macro; without parentheses after
   it, that name is not expanded until the definition macro supplies the arguments. It is a helper
   of this block and is cleared right after use. */
#define TDATAWRITER_LOANS_ DDS_DATAWRITER_LOANS_REFUSED
#else
/* The default of the include form. The generated get_loan passes the address of the caller's
   pointer to the untyped writer, cast to void **, and discard_loan passes the sample back the same
   way; both return the untyped result unchanged, including a refusal. Neither goes through CHECK_
   or SAMPLE_, so the choice between pointer and address samples made below has no effect on loans.
   Callers have to test the return code before filling the sample, because the pointer is set, if
   at all, by the untyped call and not by the typed function. */
#define TDATAWRITER_LOANS_ DDS_DATAWRITER_LOANS_LENT
#endif
#ifdef TDATAWRITER_SAMPLE_IS_POINTER
/* This block is outside the include guard and runs once per type. TDATAWRITER_SAMPLE_IS_POINTER
   changes only what the untyped operations receive; the signatures still take const TData *, so
   with TData char a caller passes a const char *. The writer must have been declared earlier, and
   that declaring include clears TData and TDataWriter, so both are defined again before this
   header. The include of the declarations inside the guard does not clear them, because
   TDATAWRITER_IMPLEMENTING turns its include form off. Without TDATAWRITER_TYPE_NAME nothing is
   generated and the switches stay set. */
DDS_DATAWRITER_DEFINE_X(TDataWriter, TData, TDATAWRITER_API, TDATAWRITER_TYPE_NAME, DDS_DATAWRITER_SAMPLE_ADDRESS,
                        TDATAWRITER_LOANS_)
#else
DDS_DATAWRITER_DEFINE_X(TDataWriter, TData, TDATAWRITER_API, TDATAWRITER_TYPE_NAME, DDS_DATAWRITER_SAMPLE_POINTER,
                        TDATAWRITER_LOANS_)
#endif
#undef TDATAWRITER_LOANS_
#ifdef TDATAWRITER_TYPESUPPORT
DDS_DATAWRITER_DEFINE_CREATE_DATA_X(TDataWriter, TData, TDATAWRITER_API, TDATAWRITER_TYPESUPPORT)
#endif
#undef TData
#undef TDataWriter
#undef TDATAWRITER_API
#undef TDATAWRITER_TYPE_NAME
#undef TDATAWRITER_TYPESUPPORT
#undef TDATAWRITER_SAMPLE_IS_POINTER
#undef TDATAWRITER_NO_LOANS
#endif
