! Module conv_lib: the product of a symmetric Toeplitz matrix with a vector
! by circulant embedding.  Full contract: symtoep/toeplitz_products/conv_lib.hpp.
module conv_lib
  use, intrinsic :: iso_c_binding, only: c_double
  implicit none
  interface
    ! y = entries 1 .. size(y) of T*x, T(i, j) = t(|i - j| + 1); x holds at
    ! least size(t) entries, y at most size(t).  With t_row (a non-symmetric
    ! T, not implemented) nothing is computed.
    subroutine conv(t, x, y, t_row) bind(C, name="conv_lib_mp_conv_")
      import :: c_double
      real(c_double), intent(in) :: t(:), x(:)
      real(c_double), intent(out) :: y(:)
      real(c_double), intent(in), optional :: t_row(:)
    end subroutine conv
  end interface
end module conv_lib
