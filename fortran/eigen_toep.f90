! Module eigen_toep: eigenvalues and eigenvectors of a real symmetric
! Toeplitz matrix T, T(i, j) = t(|i - j| + 1), and the small routines around
! them.  Full contracts: symtoep/eigensolvers/eigen_toep.hpp and the headers
! it gathers (dtsyeig.hpp, dtsyeig_arp.hpp, dtsyeig_nlanc.hpp,
! orthogonalization.hpp, toeplitz_small.hpp, flip_find.hpp,
! toeplitz_solvers/levinson_durbin.hpp).
!
!   call dtsyeig(n, t, a, b, vectors, values, found)          ! (a, b]
!   k = dtsyeig_nlanc(n, t, a, b, wanted, 1d-12, values, vectors)  ! [a, b)
module eigen_toep
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int32_t
  use toeplitz_cauchy, only: count_report
  implicit none
  private
  public :: dtsyeig, dtsyeig_arp, dtsyeig_nlanc, dtsyeig_nlanc_steps, eigen_toep_time, &
            pdegrmsc, dtsy_norminf, dtsy_eigen_bounds, dtsy_sp2dns, cauchy_neg_old, &
            flipud_v, flipud_m, find, dtsy_neg_lev, dtsy_neg_lev_below, dtsy_levdur
  public :: iparam, which, no_lower_end, no_upper_end, count_report

  ! The ends of dtsyeig that mean "no end" (compared exactly).
  real(c_double), parameter :: no_lower_end = -huge(1.0_c_double)
  real(c_double), parameter :: no_upper_end = huge(1.0_c_double)

  ! The parameter block of a reverse-communication driver that dtsyeig_arp
  ! fills: iparam(1) = 1, iparam(3) = the iteration limit, iparam(7) = 3;
  ! which = "LM".  The storage is the library's.
  integer(c_int32_t), bind(C, name="eigen_toep_mp_iparam_") :: iparam(11)
  character(kind=c_char), bind(C, name="eigen_toep_mp_which_") :: which(2)

  interface
    ! The eigenpairs of T in (a, b] (no_lower_end, no_upper_end: a missing
    ! end): values(1:|found|) ascending, vectors(:, 1:|found|) the unit
    ! eigenvectors; found < 0 when the set may be incomplete: the restart
    ! limit maxit stopped the iteration first, or pairs whose residual stayed
    ! above 10*max(tol, 2*eps)*max(|T|inf, |T - sigma I|inf) were left out
    ! (with the line "dtsyeig: <k> eigenpair(s) left out, residual above
    ! <bound>").  vectors needs n rows and ncv columns, values ncv entries
    ! (ncv default min(n, 100)); tol default 2.220446049250313e-14.
    subroutine dtsyeig(n, t, a, b, autovec, autoval, n_autov, tol, ncv, maxit) &
        bind(C, name="eigen_toep_mp_dtsyeig_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: a, b
      real(c_double), intent(inout) :: autovec(:, :), autoval(:)
      integer(c_int32_t), intent(out) :: n_autov
      real(c_double), intent(in), optional :: tol
      integer(c_int32_t), intent(in), optional :: ncv, maxit
    end subroutine dtsyeig
    ! Factors T - sigma I at sigma = (a + b)/2 for a reverse-communication
    ! driver and fills iparam and which; nconv_out = iparam(5) = 0.
    ! autovec, autoval, n_autov and tol are accepted and never read.
    subroutine dtsyeig_arp(n, t, a, b, autovec, autoval, n_autov, nconv_out, tol, ncv, maxit) &
        bind(C, name="eigen_toep_mp_dtsyeig_arp_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: a, b
      real(c_double), intent(inout), optional :: autovec(:, :), autoval(:)
      integer(c_int32_t), intent(inout), optional :: n_autov
      integer(c_int32_t), intent(out) :: nconv_out
      real(c_double), intent(in), optional :: tol
      integer(c_int32_t), intent(in), optional :: ncv, maxit
    end subroutine dtsyeig_arp
    ! For even n: n_autov_in eigenpairs in [a, b) by split Lanczos, the
    ! symmetric eigenvectors first.  Result: the pairs stored, or -1
    ! (arguments, memory), -2 (a failure of the iteration), -3 (restart
    ! needed).  Fewer than n_autov_in are stored when pairs whose residual
    ! stayed above the solver's bound were left out (with the line
    ! "dtsyeig_nlanc: <k> eigenpair(s) left out, residual above <bound>").
    integer(c_int32_t) function dtsyeig_nlanc(n, T, a, b, n_autov_in, tol, autoval, autovec) &
        bind(C, name="eigen_toep_mp_dtsyeig_nlanc_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: T(:)
      real(c_double), intent(in) :: a, b
      integer(c_int32_t), intent(in) :: n_autov_in
      real(c_double), intent(in) :: tol
      real(c_double), intent(inout) :: autoval(:), autovec(:, :)
    end function dtsyeig_nlanc
    integer(c_int32_t) function dtsyeig_nlanc_steps() bind(C, name="eigen_toep_mp_dtsyeig_nlanc_steps_")
      import :: c_int32_t
    end function dtsyeig_nlanc_steps
    real(c_double) function eigen_toep_time() bind(C, name="eigen_toep_mp_eigen_toep_time_")
      import :: c_double
    end function eigen_toep_time
    ! v = w(1:n, 1:k) h(1:k) + h(k+1) q with q orthogonal to w(1:n, 1:k).
    subroutine pdegrmsc(v, w, n, k, q, h) bind(C, name="eigen_toep_mp_pdegrmsc_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: v(:), w(:, :)
      integer(c_int32_t), intent(in) :: n, k
      real(c_double), intent(inout) :: q(:), h(:)
    end subroutine pdegrmsc
    real(c_double) function dtsy_norminf(t) bind(C, name="eigen_toep_mp_dtsy_norminf_")
      import :: c_double
      real(c_double), intent(in) :: t(:)
    end function dtsy_norminf
    ! An interval [lo, hi] that holds every eigenvalue of T.
    subroutine dtsy_eigen_bounds(t, lo, hi) bind(C, name="eigen_toep_mp_dtsy_eigen_bounds_")
      import :: c_double
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(out) :: lo, hi
    end subroutine dtsy_eigen_bounds
    ! dense(1:n, 1:n) = T.
    subroutine dtsy_sp2dns(n, t, dense) bind(C, name="eigen_toep_mp_dtsy_sp2dns_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(inout) :: dense(:, :)
    end subroutine dtsy_sp2dns
    ! The unblocked count of pivots <= 2.220446049250313e-13 of the
    ! Cauchy-like matrix with generators g(:, 1:2).
    integer(c_int32_t) function cauchy_neg_old(n, g, lambda, d) &
        bind(C, name="eigen_toep_mp_cauchy_neg_old_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(inout) :: g(:, :), d(:)
      real(c_double), intent(in) :: lambda(:)
    end function cauchy_neg_old
    ! y = x reversed; 0, or -1 when the lengths differ.
    integer(c_int32_t) function flipud_v(x, y) bind(C, name="eigen_toep_mp_flipud_v_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: x(:)
      real(c_double), intent(inout) :: y(:)
    end function flipud_v
    ! B = A with its rows reversed; 0, or -1 when the shapes differ.
    integer(c_int32_t) function flipud_m(A, B) bind(C, name="eigen_toep_mp_flipud_m_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: A(:, :)
      real(c_double), intent(inout) :: B(:, :)
    end function flipud_m
    ! The number of negative eigenvalues of T(1:n) by the Durbin recursion,
    ! or count_failed.
    integer(c_int32_t) function dtsy_neg_lev(n, t) bind(C, name="eigen_toep_mp_dtsy_neg_lev_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
    end function dtsy_neg_lev
    ! The number of eigenvalues below sigma by the Durbin recursion (mode
    ! and report as toeplitz_cauchy's dtsysv_neg_below).
    integer(c_int32_t) function dtsy_neg_lev_below(n, t, sigma, mode, report) &
        bind(C, name="eigen_toep_mp_dtsy_neg_lev_below_")
      import :: c_double, c_int32_t, count_report
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: sigma
      integer(c_int32_t), intent(in), optional :: mode
      type(count_report), intent(out), optional :: report
    end function dtsy_neg_lev_below
    ! The last pivot f of T - sigma I, its derivative df and the vector v
    ! with (T - sigma I) v = (-f, 0, ..., 0).
    subroutine dtsy_levdur(n, t, sigma, f, df, v) bind(C, name="eigen_toep_mp_dtsy_levdur_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: sigma
      real(c_double), intent(out) :: f, df
      real(c_double), intent(inout) :: v(:)
    end subroutine dtsy_levdur
    ! The flags cross as they are (32-bit logicals, assumed type).
    integer(c_int32_t) function find_c(mask, idx) bind(C, name="eigen_toep_mp_find_")
      import :: c_int32_t
      type(*), intent(in) :: mask(:)
      integer(c_int32_t), intent(inout) :: idx(:)
    end function find_c
  end interface

contains

  ! idx(1), idx(2), ... = the positions of the true entries of mask; 0, or
  ! -1 when idx is too short.
  integer(c_int32_t) function find(mask, idx)
    logical, intent(in) :: mask(:)
    integer(c_int32_t), intent(inout) :: idx(:)
    find = find_c(mask, idx)
  end function find

end module eigen_toep
