! Module fftpack: explicit interfaces of the real-FFT and sine-transform
! kernels (exported as their names with a trailing underscore, every
! argument by address, arrays as plain storage of the sizes given below).
! The arguments are those of symtoep/c_api/fftpack.h, whose comments say
! what each one holds.
module fftpack
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  implicit none
  interface
    ! Prepares the real-transform table for length n; wsave of 2n + 15.
    subroutine drffti(n, wsave) bind(C, name="drffti_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(out) :: wsave(*)
    end subroutine drffti
    ! Forward real transform of r(1:n) in place (pack layout).
    subroutine drfftf(n, r, wsave) bind(C, name="drfftf_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(inout) :: r(*), wsave(*)
    end subroutine drfftf
    subroutine drfti1(n, wa, ifac) bind(C, name="drfti1_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(out) :: wa(*)
      integer(c_int32_t), intent(out) :: ifac(*)
    end subroutine drfti1
    subroutine drftf1(n, c, ch, wa, ifac) bind(C, name="drftf1_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(inout) :: c(*), ch(*)
      real(c_double), intent(in) :: wa(*)
      integer(c_int32_t), intent(in) :: ifac(*)
    end subroutine drftf1
    subroutine dradf2(ido, l1, cc, ch, wa1) bind(C, name="dradf2_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: ido, l1
      real(c_double), intent(in) :: cc(*), wa1(*)
      real(c_double), intent(out) :: ch(*)
    end subroutine dradf2
    subroutine dradf3(ido, l1, cc, ch, wa1, wa2) bind(C, name="dradf3_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: ido, l1
      real(c_double), intent(in) :: cc(*), wa1(*), wa2(*)
      real(c_double), intent(out) :: ch(*)
    end subroutine dradf3
    subroutine dradf4(ido, l1, cc, ch, wa1, wa2, wa3) bind(C, name="dradf4_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: ido, l1
      real(c_double), intent(in) :: cc(*), wa1(*), wa2(*), wa3(*)
      real(c_double), intent(out) :: ch(*)
    end subroutine dradf4
    subroutine dradf5(ido, l1, cc, ch, wa1, wa2, wa3, wa4) bind(C, name="dradf5_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: ido, l1
      real(c_double), intent(in) :: cc(*), wa1(*), wa2(*), wa3(*), wa4(*)
      real(c_double), intent(out) :: ch(*)
    end subroutine dradf5
    ! One pass of an odd radix ip; cc, c1, c2 and ch, ch2 are views of two
    ! arrays (the same storage may be passed under each).
    subroutine dradfg(ido, ip, l1, idl1, cc, c1, c2, ch, ch2, wa) bind(C, name="dradfg_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: ido, ip, l1, idl1
      real(c_double), intent(inout) :: cc(*), c1(*), c2(*), ch(*), ch2(*)
      real(c_double), intent(in) :: wa(*)
    end subroutine dradfg
    ! Prepares the sine-transform table for length n; wsave of 2.5n + 15.
    subroutine dsinti(n, wsave) bind(C, name="dsinti_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(out) :: wsave(*)
    end subroutine dsinti
    ! Sine transform of x(1:n) in place; x(n + 1) is scratch.
    subroutine dsint(n, x, wsave) bind(C, name="dsint_")
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(inout) :: x(*), wsave(*)
    end subroutine dsint
  end interface
end module fftpack
