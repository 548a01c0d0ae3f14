! Module toeplitz_cauchy: solves, factorizations and eigenvalue counts of a
! real symmetric Toeplitz matrix T, T(i, j) = t(|i - j| + 1), through the
! two Cauchy-like halves of S T S.  Full contracts:
! symtoep/toeplitz_solvers/toeplitz_cauchy.hpp.
!
!   call dtsyldl(t, l)                       ! factor once: l(n, (n+1)/2)
!   call dtsysv(l, x, b)                     ! solve, as often as needed
!   call dtsysv(l, x, b, t=t, nref=2)        ! with two refinement steps
!   call stoepsv(t, b)                       ! factor and solve, b := x
!   k = dtsysv_neg_below(t, sigma)           ! eigenvalues of T below sigma
module toeplitz_cauchy
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  implicit none
  private
  public :: cauchy_toep_generators, dtsyldl, dtsysv, stoepsv, dtsysv_neg, dtsysv_neg_below, &
            dtsysv_time
  public :: solve_report, count_report
  public :: mode_recount, mode_report, count_failed, count_untrusted

  ! What a solve learnt about its result.
  type, bind(C) :: solve_report
    ! |b - T x| / (nu |x| + |b|) in the infinity norm, nu = sum |t(k)|; NaN
    ! when it cannot be formed (dtsysv without t).
    real(c_double) :: backward_error = 0
    integer(c_int32_t) :: refinement_steps = 0  ! steps behind the returned x
    integer(c_int32_t) :: breakdown = 0         ! 1: an elimination failed the trust test
    integer(c_int32_t) :: pivoted_halves = 0    ! halves factored again with pivoting
  end type solve_report

  ! How a count below a shift was made.
  type, bind(C) :: count_report
    integer(c_int32_t) :: breakdown = 0       ! 1: the count without pivoting was untrusted
    integer(c_int32_t) :: pivoted_halves = 0  ! halves counted again with pivoting
  end type count_report

  ! Modes of dtsysv_neg_below (and eigen_toep's dtsy_neg_lev_below), and
  ! their statuses.
  integer(c_int32_t), parameter :: mode_recount = 0     ! count an untrusted half again
  integer(c_int32_t), parameter :: mode_report = 1      ! return count_untrusted instead
  integer(c_int32_t), parameter :: count_failed = -1
  integer(c_int32_t), parameter :: count_untrusted = -2

  interface
    ! Nodes, diagonals and generators of the odd (ceiling(n/2) entries) and
    ! even (floor(n/2)) halves of S T S.
    subroutine cauchy_toep_generators(t, lambda_odd, lambda_even, diagc_odd, diagc_even, &
                                      g1_odd, g2_odd, g1_even, g2_even) &
        bind(C, name="toeplitz_cauchy_mp_cauchy_toep_generators_")
      import :: c_double
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(out) :: lambda_odd(:), lambda_even(:), diagc_odd(:), &
                                     diagc_even(:), g1_odd(:), g2_odd(:), g1_even(:), g2_even(:)
    end subroutine cauchy_toep_generators
    ! x = T^-1 b with the factor of dtsyldl (n rows); refined nref times
    ! against t (nref is remembered for later calls that omit it).
    subroutine dtsysv(l, x, b, t, nref, report) bind(C, name="toeplitz_cauchy_mp_dtsysv_")
      import :: c_double, c_int32_t, solve_report
      real(c_double), intent(in) :: l(:, :)
      real(c_double), intent(out) :: x(:)
      real(c_double), intent(in) :: b(:)
      real(c_double), intent(in), optional :: t(:)
      integer(c_int32_t), intent(in), optional :: nref
      type(solve_report), intent(out), optional :: report
    end subroutine dtsysv
    ! Factors T and solves: x = T^-1 b, into b when x is absent.
    subroutine stoepsv(t, b, x, nref, report) bind(C, name="toeplitz_cauchy_mp_stoepsv_")
      import :: c_double, c_int32_t, solve_report
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(inout) :: b(:)
      real(c_double), intent(out), optional :: x(:)
      integer(c_int32_t), intent(in), optional :: nref
      type(solve_report), intent(out), optional :: report
    end subroutine stoepsv
    ! The number of negative eigenvalues of T (n >= 4), or count_failed.
    integer(c_int32_t) function dtsysv_neg(t) bind(C, name="toeplitz_cauchy_mp_dtsysv_neg_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: t(:)
    end function dtsysv_neg
    ! The number of eigenvalues of T below sigma (t is not copied), or
    ! count_failed, or count_untrusted (mode_report).
    integer(c_int32_t) function dtsysv_neg_below(t, sigma, mode, report) &
        bind(C, name="toeplitz_cauchy_mp_dtsysv_neg_below_")
      import :: c_double, c_int32_t, count_report
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: sigma
      integer(c_int32_t), intent(in), optional :: mode
      type(count_report), intent(out), optional :: report
    end function dtsysv_neg_below
    real(c_double) function dtsysv_time() bind(C, name="toeplitz_cauchy_mp_dtsysv_time_")
      import :: c_double
    end function dtsysv_time
    subroutine dtsyldl_c(t, l, breakdown) bind(C, name="toeplitz_cauchy_mp_dtsyldl_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(inout) :: l(:, :)
      integer(c_int32_t), intent(out), optional :: breakdown
    end subroutine dtsyldl_c
  end interface

contains

  ! The LDL^T factors of both halves of S T S into l (n rows, at least
  ! ceiling(n/2) columns); breakdown: an elimination failed the trust test
  ! (solves with this factor may then be far from the solution).
  subroutine dtsyldl(t, l, breakdown)
    real(c_double), intent(in) :: t(:)
    real(c_double), intent(inout) :: l(:, :)
    logical, intent(out), optional :: breakdown
    integer(c_int32_t) :: flag
    if (present(breakdown)) then
      call dtsyldl_c(t, l, flag)
      breakdown = btest(flag, 0)
    else
      call dtsyldl_c(t, l)
    end if
  end subroutine dtsyldl

end module toeplitz_cauchy
