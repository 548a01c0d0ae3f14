! Module cauchy: the LDL^T factorization without pivoting of a symmetric
! Cauchy-like matrix K(i, j) = (g1(i) g2(j) - g2(i) g1(j))/(lambda(i) - lambda(j)),
! K(i, i) = diagc(i), on its generators, in blocks of 92 rows.  Full
! contracts: symtoep/cauchy_kernels/cauchy.hpp.
module cauchy
  use, intrinsic :: iso_c_binding, only: c_double
  implicit none
  interface
    ! Factors K (order m = size(lambda)): diagc becomes the pivots, g1, g2
    ! the reduced generators, the lower triangle of l(m, m) the factor.
    subroutine cauchy_ldlt_seq(lambda, diagc, g1, g2, l) bind(C, name="cauchy_mp_cauchy_ldlt_seq_")
      import :: c_double
      real(c_double), intent(in) :: lambda(:)
      real(c_double), intent(inout) :: diagc(:), g1(:), g2(:), l(:, :)
    end subroutine cauchy_ldlt_seq
    ! The same on num_threads threads (module threadsnumber), bitwise equal.
    subroutine cauchy_ldlt_threaded(lambda, diagc, g1, g2, l) &
        bind(C, name="cauchy_mp_cauchy_ldlt_threaded_")
      import :: c_double
      real(c_double), intent(in) :: lambda(:)
      real(c_double), intent(inout) :: diagc(:), g1(:), g2(:), l(:, :)
    end subroutine cauchy_ldlt_threaded
    ! Factors a diagonal block of at most 92 rows in place.
    subroutine triang(g1, g2, diagc, lambda, l) bind(C, name="cauchy_mp_triang_")
      import :: c_double
      real(c_double), intent(inout) :: g1(:), g2(:), diagc(:), l(:, :)
      real(c_double), intent(in) :: lambda(:)
    end subroutine triang
    ! Eliminates the pivots of a block left by triang from trailing rows and
    ! writes the block column l of the factor.
    subroutine square(g1t, g2t, diagct, lambdat, g1b, g2b, diagcb, lambdab, l) &
        bind(C, name="cauchy_mp_square_")
      import :: c_double
      real(c_double), intent(inout) :: g1t(:), g2t(:), diagct(:), l(:, :)
      real(c_double), intent(in) :: lambdat(:), g1b(:), g2b(:), diagcb(:), lambdab(:)
    end subroutine square
    real(c_double) function cauchy_time() bind(C, name="cauchy_mp_cauchy_time_")
      import :: c_double
    end function cauchy_time
  end interface
end module cauchy
