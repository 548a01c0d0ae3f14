! The Fortran modules end to end, compiled by gfortran: solves with and
! without refinement on array sections, counts below a shift, a slicing
! walked and shipped through the serialized form, the two eigensolvers, a
! sine transform of a reversed section, and a failure turned into a status.
! Results are checked against what the program computes itself: residuals
! of T x = b formed here, and the known spectrum of the (2, -1) matrix,
! lambda(j) = 2 - 2 cos(pi j/(n + 1)).
program test_modules
  use, intrinsic :: iso_c_binding, only: c_associated, c_double, c_f_pointer, c_int32_t, c_ptr
  use threadsnumber, only: num_threads
  use symtoep_failure
  use dst_lib, only: dst
  use dst_mkl_lib, only: dst_mkl => dst, mkl_plans => ll_init_sizes, mkl_has => ll_dst_exists_n
  use toeplitz_cauchy
  use eigen_toep, only: dtsyeig, dtsyeig_nlanc, dtsy_neg_lev, find, no_lower_end
  use ll_intervals
  use balance
  implicit none

  integer, parameter :: dp = c_double
  integer(c_int32_t), parameter :: n = 48
  real(dp), parameter :: pi = 3.14159265358979323846_dp
  real(dp) :: t(n), lambda(n)
  integer :: failures = 0, j

  t = 0
  t(1) = 2
  t(2) = -1
  lambda = [(2 - 2 * cos(pi * j / (n + 1)), j = 1, n)]
  num_threads = 2

  call solves()
  call counts()
  call slicing()
  call eigenpairs()
  call transform_of_a_reversed_section()
  call failure_as_status()

  num_threads = 1
  if (failures > 0) then
    print '(a, i0, a)', 'test_modules: ', failures, ' checks failed'
    error stop 1
  end if
  print '(a)', 'test_modules: ok'

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (.not. ok) then
      failures = failures + 1
      print '(2a)', 'FAILED: ', what
    end if
  end subroutine check

  ! |b - T x|_inf / (|T|_inf |x|_inf + |b|_inf), T of first column t.
  real(dp) function backward_error(x, b)
    real(dp), intent(in) :: x(:), b(:)
    real(dp) :: r
    integer :: i, k
    backward_error = 0
    do i = 1, n
      r = b(i)
      do k = 1, n
        r = r - t(abs(i - k) + 1) * x(k)
      end do
      backward_error = max(backward_error, abs(r))
    end do
    backward_error = backward_error / (4 * maxval(abs(x)) + maxval(abs(b)))
  end function backward_error

  ! b in every second entry of a longer array, x into a reversed section,
  ! the factor (n rows, ceiling(n/2) = n/2 columns or more) in the leading
  ! rows of a larger matrix.
  subroutine solves()
    real(dp) :: store(2 * n), xs(n + 3), l(n + 5, n / 2 + 2), b(n), x(n), rhs(n)
    type(solve_report) :: report
    logical :: broke
    integer :: i
    b = [(sin(1.0_dp * i), i = 1, n)]
    store = -7
    store(1:2 * n:2) = b
    xs = 0
    call dtsyldl(t, l(1:n, :), breakdown=broke)
    call check(.not. broke, 'the (2, -1) factor does not break down')
    call dtsysv(l(1:n, :), xs(n:1:-1), store(1:2 * n:2))
    x = xs(n:1:-1)
    call check(backward_error(x, b) < 1e-13_dp, 'solve on sections, no refinement')
    call check(all(xs(n + 1:) == 0) .and. all(store(2:2 * n:2) == -7), &
               'nothing written outside the sections')

    call dtsysv(l(1:n, :), x, b, t=t, nref=2, report=report)
    call check(backward_error(x, b) < 1e-14_dp, 'solve refined against t')
    call check(report%refinement_steps <= 2 .and. report%backward_error < 1e-14_dp, &
               'the report of the refined solve')

    ! The one-call solver with x absent: the solution replaces b.
    rhs = b
    call stoepsv(t, rhs)
    call check(backward_error(rhs, b) < 1e-13_dp, 'stoepsv over b')
  end subroutine solves

  ! Counts below a shift against the known spectrum.
  subroutine counts()
    real(dp) :: sigmas(4) = [0.05_dp, 1.0_dp, 2.0_dp + 1e-3_dp, 3.99_dp], shifted(n)
    type(count_report) :: report
    integer :: k
    do k = 1, size(sigmas)
      call check(dtsysv_neg_below(t, sigmas(k), report=report) == count(lambda < sigmas(k)), &
                 'dtsysv_neg_below against the spectrum')
      call check(report%pivoted_halves >= 0, 'count report filled')
      shifted = t
      shifted(1) = t(1) - sigmas(k)
      call check(dtsysv_neg(shifted) == count(lambda < sigmas(k)), 'dtsysv_neg of T - sigma I')
      call check(dtsy_neg_lev(n, shifted) == count(lambda < sigmas(k)), 'dtsy_neg_lev')
    end do
  end subroutine counts

  ! Pieces of at most 10 eigenvalues of [0, 4), walked by their records,
  ! serialized into a strided section and rebuilt in a second list.
  subroutine slicing()
    type(interval_node) :: head, copy
    type(interval_node), pointer :: p, q
    type(balance_report) :: report
    real(dp), allocatable :: buf(:)
    integer(c_int32_t) :: pieces, m
    call check(seq_balance(head, n, t, 0.0_dp, 4.0_dp, 10, report=report) == status_ok, &
               'seq_balance status')
    call check(report%counts >= 2, 'balance report counts')
    pieces = ll_length(head)
    call check_pieces(head, 10)

    m = ll_serialize_mem(head)
    call check(m == 5 * pieces, 'five doubles per piece')
    allocate(buf(2 * m))
    buf = 0
    call ll_serialize(head, buf(2 * m:1:-2))
    call check(ll_add_serialized(copy, m, buf(2 * m:1:-2)) == 0, 'rebuilt from the array')
    call check(ll_length(copy) == pieces, 'as many pieces')
    call c_f_pointer(head%next, p)
    call c_f_pointer(copy%next, q)
    call check(p%left == q%left .and. p%right == q%right .and. p%n_above == q%n_above, &
               'the first piece came back whole')
    call ll_finalize(copy)
    ! Pieces as sound when the counts come from the Durbin recursion.
    call check(seq_balance_levdur(copy, n, t, 0.0_dp, 4.0_dp, 10) == status_ok, &
               'seq_balance_levdur status')
    call check_pieces(copy, 10)
    call ll_finalize(copy)
    call ll_finalize(head)
    call check(.not. c_associated(head%next) .and. ll_length(head) == 0, 'list released')
  end subroutine slicing

  ! The pieces behind head, walked by their records: at most n_max
  ! eigenvalues each, counts as the spectrum has them, all n together.
  subroutine check_pieces(head, n_max)
    type(interval_node), intent(in) :: head
    integer, intent(in) :: n_max
    type(interval_node), pointer :: p
    integer :: total
    total = 0
    call c_f_pointer(head%next, p)
    do while (associated(p))
      call check(p%n_in <= n_max, 'a piece holds at most n_max eigenvalues')
      call check(p%n_below == count(lambda < p%left) .and. &
                 p%n_in == count(lambda >= p%left .and. lambda < p%right), &
                 'piece counts against the spectrum')
      total = total + p%n_in
      if (.not. c_associated(p%next)) exit
      call c_f_pointer(p%next, p)
    end do
    call check(total == n, 'the pieces hold every eigenvalue')
  end subroutine check_pieces

  ! dtsyeig on (1, 1.5] into a section of a larger matrix, with tol and
  ! maxit absent; the split Lanczos solver on [1, 1.5).
  subroutine eigenpairs()
    real(dp) :: vectors(n + 4, 24), values(20), r(n), v(n)
    real(dp) :: half_vectors(n, 8), half_values(8)
    integer(c_int32_t) :: found, got, idx(8), k, i
    logical :: near(n)
    vectors = -3
    call dtsyeig(n, t, 1.0_dp, 1.5_dp, vectors(1:n, 3:22), values, found, ncv=20)
    call check(found == count(lambda > 1 .and. lambda <= 1.5_dp), 'dtsyeig finds every pair')
    do k = 1, found
      call check(minval(abs(lambda - values(k))) < 1e-12_dp, 'dtsyeig eigenvalue')
      v = vectors(1:n, 2 + k)
      do i = 1, n
        r(i) = 2 * v(i) - values(k) * v(i)
        if (i > 1) r(i) = r(i) - v(i - 1)
        if (i < n) r(i) = r(i) - v(i + 1)
      end do
      call check(maxval(abs(r)) < 1e-11_dp, 'dtsyeig residual')
    end do
    call check(all(vectors(n + 1:, :) == -3) .and. all(vectors(:, 1:2) == -3), &
               'nothing written outside the section')

    got = dtsyeig_nlanc(n, t, 1.0_dp, 1.5_dp, 3, 1e-12_dp, half_values, half_vectors)
    call check(got == 3, 'dtsyeig_nlanc returns the pairs asked for')
    near = .false.
    do k = 1, got
      near = near .or. abs(lambda - half_values(k)) < 1e-10_dp
    end do
    call check(find(near, idx) == 0 .and. count(near) == got, 'each Lanczos value is an eigenvalue')
    call check(all(lambda(idx(1:got)) >= 1 .and. lambda(idx(1:got)) < 1.5_dp), &
               'Lanczos values inside [a, b)')
    call check(no_lower_end < -1e300_dp, 'no_lower_end')
  end subroutine eigenpairs

  ! The sine transform of x(n:1:-1) against the sum that defines it, by
  ! both modules.
  subroutine transform_of_a_reversed_section()
    real(dp) :: x(n), y(n), z(n), want(n)
    integer :: jj, k
    x = [(cos(0.3_dp * jj) + jj, jj = 1, n)]
    y = x
    call dst(y(n:1:-1))
    do jj = 1, n
      want(jj) = 0
      do k = 1, n
        want(jj) = want(jj) + 2 * x(n + 1 - k) * sin(pi * jj * k / (n + 1))
      end do
    end do
    call check(maxval(abs(y(n:1:-1) - want)) < 1e-11_dp * maxval(abs(want)), &
               'dst of a reversed section')
    z = x
    call dst_mkl(z(n:1:-1))
    call check(maxval(abs(z(n:1:-1) - want)) < 1e-11_dp * maxval(abs(want)), &
               'dst_mkl_lib''s dst of a reversed section')
    call check(mkl_has(mkl_plans, n), 'dst_mkl_lib keeps the plan in its list')
  end subroutine transform_of_a_reversed_section

  ! With the handler that returns, a refused thread count is a status and a
  ! message instead of the end of the program.
  subroutine failure_as_status()
    type(c_funptr) :: previous
    integer(c_int32_t) :: kind
    previous = symtoep_set_end_handler(c_funloc(symtoep_return_on_failure))
    num_threads = 0
    call check(dtsysv_neg_below(t, 1.0_dp) == symtoep_failed, 'a failure returns symtoep_failed')
    call check(symtoep_last_failure(kind) == 'Num threads not valid = 0', 'its message')
    call check(kind == symtoep_end_after_line, 'its form')
    call check(symtoep_last_failure_kind() == symtoep_kind_argument, 'its kind')
    call check(symtoep_kind_name(symtoep_last_failure_kind()) == 'argument', 'its kind''s name')
    num_threads = 2
    call check(dtsysv_neg_below(t, 1.0_dp) == count(lambda < 1), 'the next call succeeds')
    call check(symtoep_last_failure() == '', 'and clears the message')
    call check(symtoep_last_failure_kind() == symtoep_kind_none, 'and its kind')
    previous = symtoep_set_end_handler(previous)
  end subroutine failure_as_status

end program test_modules
