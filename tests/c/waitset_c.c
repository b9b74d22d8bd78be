/* Compiled as C against the shared library: a guard condition and a
 * wait-set driven from C through the public headers only. */
#include <stdio.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Follows one guard condition through its life with a wait-set: attached, idle, triggered,
   detached and deleted. The same sequence receives the active conditions of both waits. Creation
   failure ends the program early, because each later step needs both objects. */
int main(void) {
    const DDS_Duration_t zero = {0, 0};
    struct DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_Condition *condition = (DDS_Condition *)guard;

    CHECK(guard != NULL);
    CHECK(waitset != NULL);
    if (guard == NULL || waitset == NULL) {
        return 1;
    }
    CHECK(DDS_WaitSet_attach_condition(waitset, condition) == DDS_RETCODE_OK);
    /* A zero timeout turns the wait into a poll; the guard starts untriggered, so the result is a
       timeout with no active conditions. */
    CHECK(DDS_WaitSet_wait(waitset, &active, &zero) == DDS_RETCODE_TIMEOUT);
    CHECK(DDS_ConditionSeq_get_length(&active) == 0);

    CHECK(DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK);
    CHECK(DDS_Condition_get_trigger_value(condition) == DDS_BOOLEAN_TRUE);
    /* Cannot block despite the infinite timeout, since the trigger value is already true when the
       wait begins. */
    CHECK(DDS_WaitSet_wait(waitset, &active, &DDS_DURATION_INFINITE) == DDS_RETCODE_OK);
    CHECK(DDS_ConditionSeq_get_length(&active) == 1);
    CHECK(DDS_ConditionSeq_get(&active, 0) == condition);

    /* Attached conditions cannot be deleted. */
    CHECK(DDS_GuardCondition_delete(guard) == DDS_RETCODE_PRECONDITION_NOT_MET);
    /* Lifts the refusal seen just above, so the same delete call succeeds afterwards. */
    CHECK(DDS_WaitSet_detach_condition(waitset, condition) == DDS_RETCODE_OK);
    CHECK(DDS_ConditionSeq_finalize(&active));
    CHECK(DDS_GuardCondition_delete(guard) == DDS_RETCODE_OK);
    CHECK(DDS_WaitSet_delete(waitset) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);

    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
