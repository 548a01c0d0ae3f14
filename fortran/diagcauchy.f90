! Module diagcauchy: the diagonal of S T S, S the orthonormal DST-I matrix,
! in O(n log n).  Full contracts: symtoep/toeplitz_solvers/diagcauchy.hpp.
module diagcauchy
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int32_t
  implicit none
  interface
    ! d = diagonal of S T S; T symmetric with first column t, or with first
    ! row r when r is given.
    subroutine diagc(t, d, r) bind(C, name="diagcauchy_mp_diagc_")
      import :: c_double
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(out) :: d(:)
      real(c_double), intent(in), optional :: r(:)
    end subroutine diagc
    ! The same through explicit sizes: job "Y" symmetric (r not read, may be
    ! absent), "N" general.
    subroutine diagcx(job, n, c, r, d) bind(C, name="diagcauchy_mp_diagcx_")
      import :: c_char, c_double, c_int32_t
      character(kind=c_char), intent(in) :: job
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: c(*)
      real(c_double), intent(in), optional :: r(*)
      real(c_double), intent(out) :: d(*)
    end subroutine diagcx
    ! With the caller's work storage of n doubles (job "N"; may be absent
    ! for "Y").
    subroutine ddiagcx(job, n, c, r, d, work) bind(C, name="diagcauchy_mp_ddiagcx_")
      import :: c_char, c_double, c_int32_t
      character(kind=c_char), intent(in) :: job
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: c(*)
      real(c_double), intent(in), optional :: r(*)
      real(c_double), intent(out) :: d(*)
      real(c_double), intent(inout), optional :: work(*)
    end subroutine ddiagcx
    ! The kernel: d(j) = ((S T_u S)(j, j) + u(1))/2.
    subroutine ddiagc(n, u, d) bind(C, name="diagcauchy_mp_ddiagc_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: u(*)
      real(c_double), intent(out) :: d(*)
    end subroutine ddiagc
  end interface
end module diagcauchy
