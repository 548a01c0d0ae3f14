! Module cauchy_inertia: the number of pivots <= 2.220446049250313e-13 of
! the LDL^T elimination of a symmetric Cauchy-like matrix (its negative
! eigenvalues, when no pivot is near zero), on num_threads threads, and the
! count with symmetric pivoting.  Full contracts:
! symtoep/cauchy_kernels/cauchy_inertia.hpp.
module cauchy_inertia
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  implicit none
  private
  public :: cauchy_neg, triang, square, inertia_time, cauchy_neg_pivoted, pivots_trusted

  interface
    ! diagc becomes the pivots, g1, g2 the reduced generators.
    integer(c_int32_t) function cauchy_neg(lambda, diagc, g1, g2) &
        bind(C, name="cauchy_inertia_mp_cauchy_neg_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: lambda(:)
      real(c_double), intent(inout) :: diagc(:), g1(:), g2(:)
    end function cauchy_neg
    integer(c_int32_t) function triang(g1, g2, diagc, lambda) bind(C, name="cauchy_inertia_mp_triang_")
      import :: c_double, c_int32_t
      real(c_double), intent(inout) :: g1(:), g2(:), diagc(:)
      real(c_double), intent(in) :: lambda(:)
    end function triang
    subroutine square(g1t, g2t, diagct, lambdat, g1b, g2b, diagcb, lambdab) &
        bind(C, name="cauchy_inertia_mp_square_")
      import :: c_double
      real(c_double), intent(inout) :: g1t(:), g2t(:), diagct(:)
      real(c_double), intent(in) :: lambdat(:), g1b(:), g2b(:), diagcb(:), lambdab(:)
    end subroutine square
    real(c_double) function inertia_time() bind(C, name="cauchy_inertia_mp_inertia_time_")
      import :: c_double
    end function inertia_time
    ! The count with symmetric pivoting (all four arrays permuted), or -1
    ! when a number came out that is not finite.
    integer(c_int32_t) function cauchy_neg_pivoted(lambda, diagc, g1, g2) &
        bind(C, name="cauchy_inertia_mp_cauchy_neg_pivoted_")
      import :: c_double, c_int32_t
      real(c_double), intent(inout) :: lambda(:), diagc(:), g1(:), g2(:)
    end function cauchy_neg_pivoted
    integer(c_int32_t) function pivots_trusted_c(pivots, g1, g2, g1_scale, g2_scale, scale) &
        bind(C, name="cauchy_inertia_mp_pivots_trusted_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: pivots(:), g1(:), g2(:)
      real(c_double), intent(in) :: g1_scale, g2_scale, scale
    end function pivots_trusted_c
  end interface

contains

  ! True when the pivots and reduced generators left by cauchy_neg pass the
  ! trust test (g1_scale, g2_scale: the largest |g1|, |g2| before the
  ! elimination; scale: a norm of the matrix).
  logical function pivots_trusted(pivots, g1, g2, g1_scale, g2_scale, scale)
    real(c_double), intent(in) :: pivots(:), g1(:), g2(:)
    real(c_double), intent(in) :: g1_scale, g2_scale, scale
    pivots_trusted = btest(pivots_trusted_c(pivots, g1, g2, g1_scale, g2_scale, scale), 0)
  end function pivots_trusted

end module cauchy_inertia
