/* Uses the installed C face: the sine-transform kernels applied twice
 * multiply a vector by 2(n + 1), the thread count starts at 1, and the
 * sine transform of the dst_lib module, given a reversed array through a
 * descriptor, agrees with the kernels. */
#include <math.h>
#include <stdio.h>

#include "symtoep/c_api/symtoep.h"

int main(void) {
  const int32_t n = 5;
  double wsave[40];
  double x[6] = {1.0, -2.0, 0.5, 4.0, 3.0, 0.0};
  const double x0[5] = {1.0, -2.0, 0.5, 4.0, 3.0};
  dsinti_(&n, wsave);
  dsint_(&n, x, wsave);
  dsint_(&n, x, wsave);
  for (int i = 0; i < n; ++i)
    if (fabs(x[i] - 12.0 * x0[i]) > 1e-12 * 12.0 * 4.0) {
      printf("C consumer: wrong transform\n");
      return 1;
    }
  {
    double y[5] = {3.0, 4.0, 0.5, -2.0, 1.0}; /* x0 reversed */
    symtoep_desc1 d;
    dst_lib_mp_dst_(symtoep_dvec(&d, y + 4, 5, -1));
    dsint_(&n, x, wsave); /* x = 12 x0 -> its transform times 12 */
    for (int i = 0; i < n; ++i)
      if (fabs(12.0 * y[4 - i] - x[i]) > 1e-12 * 12.0 * 40.0) {
        printf("C consumer: wrong transform through the descriptor\n");
        return 1;
      }
  }
  if (threadsnumber_mp_num_threads_ != 1) {
    printf("C consumer: thread count %d\n", threadsnumber_mp_num_threads_);
    return 1;
  }
  printf("C consumer: ok\n");
  return 0;
}
