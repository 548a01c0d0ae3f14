/* The checks of the test programs written in C: CHECK(cond) counts a
 * passed or failed condition and prints the failed ones; main ends with
 * return check_summary(). */
#ifndef SYMTOEP_TESTS_C_CHECK_H
#define SYMTOEP_TESTS_C_CHECK_H

#include <stdio.h>

static int passed = 0, failed = 0;

#define CHECK(cond)                                            \
  do {                                                         \
    if (cond) {                                                \
      ++passed;                                                \
    } else {                                                   \
      ++failed;                                                \
      printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond); \
    }                                                          \
  } while (0)

/* Prints the counts; the status for main. */
static int check_summary(void) {
  printf("%d checks passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

#endif /* SYMTOEP_TESTS_C_CHECK_H */
