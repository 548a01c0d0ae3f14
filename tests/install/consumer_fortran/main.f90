! Uses the installed Fortran modules: a solve of the (2, -1) matrix of
! order 8 on a strided section, and the count of its eigenvalues below 2
! (half of them).
program consumer_fortran
  use, intrinsic :: iso_c_binding, only: c_double
  use toeplitz_cauchy, only: stoepsv, dtsysv_neg_below
  implicit none
  integer, parameter :: n = 8
  real(c_double) :: t(n), b(2 * n), x(n), r(n)
  integer :: i
  t = 0
  t(1:2) = [2, -1]
  b = 1
  call stoepsv(t, b(1:2 * n:2), x)
  do i = 1, n
    r(i) = 1 - 2 * x(i)
    if (i > 1) r(i) = r(i) + x(i - 1)
    if (i < n) r(i) = r(i) + x(i + 1)
  end do
  if (maxval(abs(r)) > 1e-12_c_double .or. dtsysv_neg_below(t, 2.0_c_double) /= n / 2) then
    print '(a)', 'Fortran consumer: wrong result'
    error stop 1
  end if
  print '(a)', 'Fortran consumer: ok'
end program consumer_fortran
