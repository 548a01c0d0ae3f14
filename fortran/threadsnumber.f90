! Module threadsnumber: the number of worker threads of the threaded
! kernels (the counts below a shift, the threaded factorization and the
! triangular solves), one process-wide integer, initially 1.  Set it before
! calling the library; a value below 1 is refused when a threaded routine
! runs.  The storage is the library's: this declaration names it.
module threadsnumber
  use, intrinsic :: iso_c_binding, only: c_int32_t
  implicit none
  integer(c_int32_t), bind(C, name="threadsnumber_mp_num_threads_") :: num_threads
end module threadsnumber
